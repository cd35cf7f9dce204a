import { useState } from 'react';
import { ChipTabs } from './Chip';
import { PREFERENCE_KEYS, readPreference, writePreference } from './preferences';

type MiniTab = 'chat' | 'game';

const TABS = [
  { id: 'chat', label: '채팅' },
  { id: 'game', label: '게임' },
] as const;

// The mini window's frame with its two tabs, until the assistant's own screen takes its place.
export default function MiniPlaceholder() {
  const [tab, setTab] = useState<MiniTab>(() => (readPreference(PREFERENCE_KEYS.miniTab) === 'game' ? 'game' : 'chat'));

  function handleSelect(next: MiniTab) {
    setTab(next);
    writePreference(PREFERENCE_KEYS.miniTab, next);
  }

  return (
    <div className="mini-frame">
      <ChipTabs className="mini-frame__tabs" label="미니 창" tabs={TABS} selected={tab} onSelect={handleSelect} />
      <div className="mini-frame__body" role="tabpanel" aria-label={tab === 'chat' ? '채팅' : '게임'} />
    </div>
  );
}
