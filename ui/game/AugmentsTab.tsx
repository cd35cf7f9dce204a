import { useEffect, useMemo, useRef, useState } from 'react';
import { ErrorLine } from '../foundation/Field';
import { Card } from '../foundation/frames';
import { cx } from '../foundation/classes';
import {
  augmentIdKey,
  CHAMPION_AUGMENT_LIMIT,
  DICTIONARY_LIMIT,
  indexAugments,
  rankAugments,
  type AugmentEntry,
  type IndexedAugment,
} from './augments';
import type { ChampionEntry } from './champions';
import { Description, SourceLine } from './Description';
import type { GameCalls } from './gameData';
import { tierBadge } from './gameTexts';
import { useTaggedLoad } from './useTaggedLoad';

export interface AugmentsTabProps {
  champion: ChampionEntry | null;
  calls: GameCalls;
}

/**
 * The chosen champion's augments, most picked first, searchable by name, initials or effect; the
 * augment dictionary answers the same search for augments of other champions (or of none).
 */
export function AugmentsTab({ champion, calls }: AugmentsTabProps) {
  const [query, setQuery] = useState('');
  const { data: answer, error } = useTaggedLoad(champion?.id ?? null, calls.augments);
  const dictionary = useDictionary(query.trim() !== '', calls);

  const indexed = useMemo(() => (answer === null ? null : indexAugments(answer.data)), [answer]);
  const searching = query.trim() !== '';
  const shown = useMemo(() => {
    if (answer === null || indexed === null) return [];
    return searching ? rankAugments(query, indexed, CHAMPION_AUGMENT_LIMIT) : answer.data;
  }, [answer, indexed, query, searching]);

  const ownIds = useMemo(() => new Set((answer?.data ?? []).map((augment) => augmentIdKey(augment.id))), [answer]);
  const others = useMemo(
    () => (dictionary === null ? null : dictionary.filter((item) => !ownIds.has(augmentIdKey(item.augment.id)))),
    [dictionary, ownIds],
  );
  const hits = useMemo(() => (searching && others !== null ? rankAugments(query, others, DICTIONARY_LIMIT) : []), [searching, others, query]);

  return (
    <div className="game__section">
      <input
        className="field__input"
        type="search"
        aria-label="증강 찾기"
        placeholder="증강 찾기: 이름 일부, 초성(ㅎㅂㄷㄴ), 효과(치명타)"
        value={query}
        onChange={(event) => setQuery(event.target.value)}
      />
      {error !== null ? <ErrorLine>{error}</ErrorLine> : null}
      {champion !== null && answer === null && error === null ? <p className="game__note">{champion.name} 증강 받는 중…</p> : null}
      {champion === null && !searching ?
        <p className="game__note">챔피언을 고르면 많이 고르는 증강부터 보여 줘요. 증강 이름만 쳐도 찾아요</p>
      : null}
      {shown.map((augment) => (
        <AugmentCard key={augmentIdKey(augment.id)} augment={augment} badge />
      ))}
      {champion !== null && answer !== null && searching && shown.length === 0 ?
        <p className="game__note">{champion.name} 증강에는 없어요</p>
      : null}
      {hits.length > 0 ?
        <>
          <h3 className="game__sub">{champion !== null ? '다른 챔피언 증강에서' : '증강 사전'}</h3>
          {hits.map((augment) => (
            <AugmentCard key={augmentIdKey(augment.id)} augment={augment} />
          ))}
        </>
      : null}
      {champion === null && searching && dictionary !== null && hits.length === 0 ?
        <p className="game__note">못 찾았어요. 증강 사전은 챔피언 증강을 볼 때마다 쌓여요</p>
      : null}
      {answer !== null ? <SourceLine stamp={answer.stamp} /> : null}
    </div>
  );
}

function AugmentCard({ augment, badge = false }: { augment: AugmentEntry; badge?: boolean }) {
  const tier = tierBadge(augment.tier);
  return (
    <Card className="game__aug">
      <div className="game__aug-head">
        <strong>{augment.name}</strong>
        {badge ? <span className={cx('game__badge', tier.className)}>{tier.text}</span> : null}
      </div>
      <Description markup={augment.desc} />
    </Card>
  );
}

/**
 * The augment dictionary, read once the first time a search is typed and kept while the tab is open.
 * A failed read is an empty dictionary: the search then simply finds nothing more.
 */
function useDictionary(wanted: boolean, calls: GameCalls): IndexedAugment[] | null {
  const [dictionary, setDictionary] = useState<IndexedAugment[] | null>(null);
  const asked = useRef(false);
  const open = useRef(true);

  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, []);

  useEffect(() => {
    if (!wanted || asked.current) return;
    asked.current = true;
    calls.dictionary().then(
      (entries) => {
        if (open.current) setDictionary(indexAugments(entries));
      },
      () => {
        if (open.current) setDictionary([]);
      },
    );
  }, [wanted, calls]);

  return dictionary;
}
