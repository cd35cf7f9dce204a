import { useState, type ComponentType } from 'react';
import { ChipTabs } from '../foundation/Chip';
import { PREFERENCE_KEYS, readPreference, writePreference } from '../foundation/preferences';
import { ConversationScreen } from './ConversationScreen';
import './assistant.css';

export type MiniTab = 'chat' | 'game';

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

  function handleSelect(next: MiniTab) {
    setTab(next);
    writePreference(PREFERENCE_KEYS.miniTab, next);
  }

  return (
    <div className="mini">
      <ChipTabs tabs={TABS} selected={tab} onSelect={handleSelect} label="작은 창" className="mini__tabs" />
      {/* Only the current tab's body exists: leaving the chat drops its state and stops a reply. */}
      <div className="mini__body" role="tabpanel">
        {tab === 'chat' ? <ConversationScreen compact /> : <GameTab />}
      </div>
    </div>
  );
}

function GameFrame() {
  return <div className="mini__game" />;
}
