import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { rankChampions, type ChampionEntry, type IndexedChampion } from './champions';

export interface ChampionPickerProps {
  /** The catalogue with its search keys; null until it has arrived. */
  index: readonly IndexedChampion[] | null;
  chosen: ChampionEntry | null;
  onChoose: (champion: ChampionEntry) => void;
}

/**
 * The chosen champion with "챔피언 바꾸기", or, while changing (always when none is chosen), a field
 * whose ranked list appears as soon as something is typed. The arrow keys move the highlight through the
 * list without leaving the field; Enter takes the highlighted one (the first, until an arrow is pressed),
 * also while the list is hidden; Escape goes back to the chosen champion.
 */
export function ChampionPicker({ index, chosen, onChoose }: ChampionPickerProps) {
  const [changing, setChanging] = useState(false);
  const [query, setQuery] = useState('');
  // The highlighted row of the list; typing starts again from its first row.
  const [active, setActive] = useState(0);
  // Where the keyboard goes after the next draw: into the field after "챔피언 바꾸기", back to that
  // link after a choice made in the field or the list.
  const focusNext = useRef<'field' | 'link' | null>(null);
  const field = useRef<HTMLInputElement>(null);
  const link = useRef<HTMLButtonElement>(null);

  const showField = chosen === null || changing;
  const ranked = useMemo(() => (index === null ? [] : rankChampions(query, index)), [query, index]);
  const highlighted = Math.min(active, ranked.length - 1);
  const list = useRef<HTMLDivElement>(null);

  // A long list keeps the highlighted row in view as the arrows move it.
  useEffect(() => {
    list.current?.querySelector('.game__option--active')?.scrollIntoView?.({ block: 'nearest' });
  }, [highlighted]);

  useEffect(() => {
    if (focusNext.current === 'field') field.current?.focus();
    if (focusNext.current === 'link') link.current?.focus();
    focusNext.current = null;
  });

  function choose(champion: ChampionEntry) {
    onChoose(champion);
    setChanging(false);
    changeQuery('');
    focusNext.current = 'link';
  }

  function changeQuery(text: string) {
    setQuery(text);
    setActive(0);
  }

  function handleKeyDown(event: KeyboardEvent<HTMLInputElement>) {
    // A key pressed while an input method composes a syllable belongs to the composition.
    if (event.nativeEvent.isComposing || event.keyCode === 229) return;
    if (event.key === 'Enter') {
      event.preventDefault();
      const picked = ranked[Math.max(highlighted, 0)];
      if (picked) choose(picked);
    } else if ((event.key === 'ArrowDown' || event.key === 'ArrowUp') && query.trim() !== '' && ranked.length > 0) {
      // The caret stays where it is; the arrows belong to the list while it shows.
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setActive(Math.min(Math.max(highlighted + step, 0), ranked.length - 1));
    } else if (event.key === 'Escape' && chosen !== null) {
      event.preventDefault();
      setChanging(false);
      changeQuery('');
      focusNext.current = 'link';
    }
  }

  if (!showField) {
    return (
      <div className="game__picked">
        <strong>{chosen.name}</strong>
        <button
          ref={link}
          type="button"
          className="game__link"
          onClick={() => {
            changeQuery('');
            setChanging(true);
            focusNext.current = 'field';
          }}
        >
          챔피언 바꾸기
        </button>
      </div>
    );
  }

  return (
    <div className="game__picker">
      <input
        ref={field}
        className="field__input"
        type="text"
        aria-label="챔피언 찾기"
        placeholder={index === null ? '챔피언 목록 받는 중…' : '챔피언 이름 (초성도 돼요: ㅇㅈㄹ)'}
        value={query}
        onChange={(event) => changeQuery(event.target.value)}
        onKeyDown={handleKeyDown}
      />
      {query.trim() !== '' ?
        <div ref={list} className="game__options" role="group" aria-label="찾은 챔피언">
          {ranked.length === 0 ?
            <p className="game__note">그런 챔피언이 없어요</p>
          : ranked.map((champion, row) => (
              <button
                key={String(champion.id)}
                type="button"
                className={row === highlighted ? 'game__option game__option--active' : 'game__option'}
                aria-current={row === highlighted ? 'true' : undefined}
                onClick={() => choose(champion)}
              >
                {champion.name} <small>{champion.nameEn}</small>
              </button>
            ))
          }
        </div>
      : null}
    </div>
  );
}
