import { useEffect, useRef, useState } from 'react';
import { useProfile } from '../foundation/ProfileProvider';

const TOOLTIP = '켜면 끼니·가계부 같은 기록은 말하면 바로 넣고, 답 아래에서 10분 안에 되돌릴 수 있어요';

export function AutosaveSwitch() {
  const { profile, setAutosave } = useProfile();
  // The value being written: the box shows it at once, disabled, until the service answers.
  const [writing, setWriting] = useState<boolean | null>(null);
  const box = useRef<HTMLInputElement>(null);
  // The box is disabled while it writes, which takes the keyboard focus away; it gets it back after.
  const refocus = useRef(false);
  useEffect(() => {
    if (writing !== null || !refocus.current) return;
    refocus.current = false;
    box.current?.focus();
  }, [writing]);
  if (!profile) return null;
  const stored = profile.autosave === true;

  async function handleToggle() {
    refocus.current = document.activeElement === box.current;
    setWriting(!stored);
    try {
      // The holder keeps the row the service answers to the update, so the switch shows the stored
      // value without a reload (a reload would blank the window while it runs).
      await setAutosave(!stored);
    } catch {
      // The box goes back to the stored state; the switch has no place for a message.
    }
    setWriting(null);
  }

  return (
    <label className="autosave" title={TOOLTIP}>
      <input
        ref={box}
        type="checkbox"
        checked={writing ?? stored}
        disabled={writing !== null}
        onChange={() => void handleToggle()}
      />
      채팅 기록 바로 저장
    </label>
  );
}
