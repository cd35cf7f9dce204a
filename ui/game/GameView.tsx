import { useEffect, useMemo, useReducer, useState } from 'react';
import { ChipTabs } from '../foundation/Chip';
import { cx } from '../foundation/classes';
import { ErrorLine } from '../foundation/Field';
import { Tag } from '../foundation/Tag';
import { invoke, isInHost, listen } from '../foundation/host';
import { AugmentsTab } from './AugmentsTab';
import { ChampionPicker } from './ChampionPicker';
import { indexChampions, matchStatus, toGameStatus } from './champions';
import { failureText, SERVICE_CALLS, type GameCalls } from './gameData';
import { readGameChoice, writeGameChoice } from './gameChoice';
import { sampleNote, statusLine, type SamplePart } from './gameTexts';
import { chosenChampion, GAME_TABS, gameViewReducer, initialGameView, type GameTabId } from './gameView';
import { ItemsTab } from './ItemsTab';
import { SkillsTab } from './SkillsTab';
import { StatusLine } from './StatusLine';
import { VideosTab } from './VideosTab';
import './game.css';

export interface GameViewProps {
  /** The mini window's form: no header, small margins, no idle line. */
  compact?: boolean;
  calls?: GameCalls;
}

/**
 * The game companion: the champion picker, the line about the running game, and four tabs of help
 * for the chosen champion. It follows the host's game status and switches to a newly detected
 * champion once per game; the last champion and tab are remembered for both windows.
 */
export function GameView({ compact = false, calls = SERVICE_CALLS }: GameViewProps) {
  const [state, dispatch] = useReducer(gameViewReducer, undefined, () => initialGameView(readGameChoice()));
  // What of the page's data the service serves from its bundled sample; unknown until the catalogue is in.
  const [samples, setSamples] = useState<SamplePart[] | null>(null);

  // The catalogue is asked for at every opening: it is not kept anywhere between openings.
  useEffect(() => {
    let open = true;
    calls.champions().then(
      ({ data: champions, stamp }) => {
        if (!open) return;
        dispatch({ type: 'catalogueLoaded', champions });
        setSamples(stamp?.samples ?? []);
      },
      (failure: unknown) => {
        if (open) dispatch({ type: 'catalogueFailed', message: failureText(failure) });
      },
    );
    return () => {
      open = false;
    };
  }, [calls]);

  // The host's status: the value now, then every change, in the order they arrive. Outside the host
  // there is none, and choosing by hand is all there is.
  useEffect(() => {
    if (!isInHost()) return;
    let open = true;
    const take = (payload: unknown) => {
      const status = toGameStatus(payload);
      if (open && status !== null) dispatch({ type: 'status', status });
    };
    const unlisten = listen('lol-status', take);
    invoke('lol_status').then(take, () => {});
    return () => {
      open = false;
      unlisten();
    };
  }, []);

  useEffect(() => {
    writeGameChoice({ championId: state.chosenId, tab: state.tab });
  }, [state.chosenId, state.tab]);

  const index = useMemo(() => (state.catalogue === null ? null : indexChampions(state.catalogue)), [state.catalogue]);
  const champion = chosenChampion(state);
  const line = statusLine(state.status, matchStatus(state.status, state.catalogue), compact);
  const tabLabel = GAME_TABS.find((tab) => tab.id === state.tab)?.label;
  const note = samples === null ? null : sampleNote(samples);

  return (
    <div className={cx('page game', compact && 'is-compact')}>
      {compact ? null : (
        <header className="page__header">
          <h1 className="page__title">게임</h1>
          {/* The OP.GG promise only once the catalogue says none of the data is the bundled sample. */}
          <p className="page__sub">
            {samples !== null && note === null ?
              '증바람 할 때 옆에 띄워 두세요. 증강·스킬·아이템 정보는 OP.GG 기준이에요'
            : '증바람 할 때 옆에 띄워 두세요'}
          </p>
          {note !== null ? <SampleLine note={note} /> : null}
        </header>
      )}
      {compact && note !== null ? <SampleLine note={note} /> : null}
      <ChampionPicker index={index} chosen={champion} onChoose={(entry) => dispatch({ type: 'choose', id: entry.id })} />
      <StatusLine line={line} />
      <ChipTabs
        tabs={GAME_TABS}
        selected={state.tab}
        onSelect={(tab: GameTabId) => dispatch({ type: 'selectTab', tab })}
        label="챔피언 정보"
        className="game__tabs"
      />
      {state.catalogueError !== null ? <ErrorLine>{state.catalogueError}</ErrorLine> : null}
      <div className="game__panel" role="tabpanel" aria-label={tabLabel}>
        {state.tab === 'augments' ?
          <AugmentsTab champion={champion} calls={calls} />
        : state.tab === 'skills' ?
          champion !== null ?
            <SkillsTab champion={champion} calls={calls} />
          : <p className="game__note">챔피언을 먼저 골라 주세요</p>
        : state.tab === 'items' ?
          <ItemsTab calls={calls} />
        : <VideosTab champion={champion} />}
      </div>
    </div>
  );
}

/** The label that says, near the top, that the figures below are the service's sample, not OP.GG's. */
function SampleLine({ note }: { note: string }) {
  return (
    <p className="game__sample">
      <Tag tone="danger">샘플 데이터</Tag> {note}
    </p>
  );
}
