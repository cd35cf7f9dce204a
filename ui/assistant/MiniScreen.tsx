import { useEffect, useRef, useState, type ComponentType, type RefObject } from 'react';
import { ChipTabs } from '../foundation/Chip';
import { listen, windowLabel } from '../foundation/host';
import { PREFERENCE_KEYS, readPreference, writePreference } from '../foundation/preferences';
import { ConversationScreen } from './ConversationScreen';
import './assistant.css';

export type MiniTab = 'chat' | 'game';

const WINDOW_SHOWN_EVENT = 'window-shown';

const TABS = [
  { id: 'chat', label: '채팅' },
  { id: 'game', label: '게임' },
] as const;

/** Only the exact text "game" starts on the game tab; anything else, or no storage, starts on chat. */
export function storedMiniTab(): MiniTab {
  return readPreference(PREFERENCE_KEYS.miniTab) === 'game' ? 'game' : 'chat';
}

interface MiniScreenProps {
  // The game companion's compact page, handed in by the composition root so this area never
  // imports the game's; without it the tab is a plain frame.
  gameTab?: ComponentType;
}

export default function MiniScreen({ gameTab: GameTab = GameFrame }: MiniScreenProps) {
  const [tab, setTab] = useState<MiniTab>(storedMiniTab);
  const body = useRef<HTMLDivElement>(null);
  useFieldFocusOnShow(body);

  function handleSelect(next: MiniTab) {
    setTab(next);
    writePreference(PREFERENCE_KEYS.miniTab, next);
  }

  return (
    <div className="mini">
      <ChipTabs tabs={TABS} selected={tab} onSelect={handleSelect} label="작은 창" className="mini__tabs" />
      {/* Only the current tab's body exists: leaving the chat drops its state and stops a reply. */}
      <div ref={body} className="mini__body" role="tabpanel">
        {tab === 'chat' ? <ConversationScreen compact /> : <GameTab />}
      </div>
    </div>
  );
}

/**
 * The mini window is called up to type into: each time the host shows it again (it is hidden, never
 * closed, so the screens stay as they were), the current tab's first text field takes the focus. A
 * window that comes back to the front with the focus still on one of its controls keeps it there.
 */
function useFieldFocusOnShow(body: RefObject<HTMLDivElement | null>) {
  useEffect(() => {
    const focusField = () => body.current?.querySelector<HTMLElement>('textarea, input[type="text"], input:not([type])')?.focus();
    const handleVisibility = () => {
      if (document.visibilityState === 'visible') focusField();
    };
    const handleFocus = () => {
      if (document.activeElement === null || document.activeElement === document.body) focusField();
    };
    // The host says so too: WebKit does not always tell a page that its window was shown again.
    const unlisten = listen(WINDOW_SHOWN_EVENT, (payload) => {
      if ((payload as { label?: unknown } | null)?.label === windowLabel()) focusField();
    });
    document.addEventListener('visibilitychange', handleVisibility);
    window.addEventListener('focus', handleFocus);
    return () => {
      unlisten();
      document.removeEventListener('visibilitychange', handleVisibility);
      window.removeEventListener('focus', handleFocus);
    };
  }, [body]);
}

function GameFrame() {
  return <div className="mini__game" />;
}
