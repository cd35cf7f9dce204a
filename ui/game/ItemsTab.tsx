import { useMemo, useState } from 'react';
import { ErrorLine } from '../foundation/Field';
import { Card } from '../foundation/frames';
import { Description, SourceLine } from './Description';
import type { GameCalls } from './gameData';
import { filterItems, indexItems } from './items';
import { useTaggedLoad } from './useTaggedLoad';

const goldFormat = new Intl.NumberFormat();

/** The mode's items, dearest first, searchable by name or initials. */
export function ItemsTab({ calls }: { calls: GameCalls }) {
  const [query, setQuery] = useState('');
  // One request per opening of the tab; typing only filters what has arrived.
  const { data: answer, error } = useTaggedLoad('items', calls.items);
  const index = useMemo(() => (answer === null ? null : indexItems(answer.data)), [answer]);
  const shown = useMemo(() => (index === null ? [] : filterItems(query, index)), [index, query]);

  return (
    <div className="game__section">
      <input
        className="field__input"
        type="search"
        aria-label="아이템 찾기"
        placeholder="아이템 이름 (초성도 돼요)"
        value={query}
        onChange={(event) => setQuery(event.target.value)}
      />
      {error !== null ? <ErrorLine>{error}</ErrorLine> : null}
      {answer === null && error === null ? <p className="game__note">칼바람 아이템 받는 중…</p> : null}
      {shown.map((item) => (
        <Card key={String(item.id)} className="game__aug">
          <div className="game__aug-head">
            <strong>{item.name}</strong>
            <span className="game__price">{goldFormat.format(item.gold)}골드</span>
          </div>
          <Description markup={item.desc} />
        </Card>
      ))}
      {answer !== null ? <SourceLine stamp={answer.stamp} /> : null}
    </div>
  );
}
