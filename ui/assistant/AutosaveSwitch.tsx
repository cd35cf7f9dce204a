import { useState } from 'react';
import { useProfile } from '../foundation/ProfileProvider';

const TOOLTIP = '켜면 끼니·가계부 같은 기록은 말하면 바로 넣고, 답 아래에서 10분 안에 되돌릴 수 있어요';

export function AutosaveSwitch() {
  const { profile, setAutosave } = useProfile();
  const [writing, setWriting] = useState(false);
  if (!profile) return null;
  const checked = profile.autosave === true;

  async function handleToggle() {
    setWriting(true);
    try {
      // The holder keeps the row the service answers to the update, so the switch shows the stored
      // value without a reload (a reload would blank the window while it runs).
      await setAutosave(!checked);
    } catch {
      // The box keeps its old state; the switch has no place for a message.
    }
    setWriting(false);
  }

  return (
    <label className="autosave" title={TOOLTIP}>
      <input type="checkbox" checked={checked} disabled={writing} onChange={() => void handleToggle()} />
      채팅 기록 바로 저장
    </label>
  );
}
