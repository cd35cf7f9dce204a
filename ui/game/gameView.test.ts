import { describe, expect, it } from 'vitest';
import type { ChampionEntry, GameStatus } from './champions';
import { chosenChampion, gameViewReducer, initialGameView, type GameViewAction, type GameViewState } from './gameView';

const CATALOGUE: ChampionEntry[] = [
  { id: 'Ahri', key: 'Ahri', name: '아리', nameEn: 'Ahri' },
  { id: 'Jinx', key: 'Jinx', name: '징크스', nameEn: 'Jinx' },
  { id: 'Lux', key: 'Lux', name: '럭스', nameEn: 'Lux' },
];
const idle: GameStatus = { kind: 'idle' };
const jinx = (gameMode: string | null = null): GameStatus => ({ kind: 'detected', championKey: 'Jinx', championName: '징크스', gameMode });

const run = (state: GameViewState, actions: GameViewAction[]) => actions.reduce(gameViewReducer, state);
const choice = (state: GameViewState) => ({ chosen: chosenChampion(state)?.id ?? null, tab: state.tab });

describe('switching to a detected champion', () => {
  it('switches once per game and again after the game, even to the same champion', () => {
    let state = run(initialGameView({ championId: 'Ahri', tab: 'items' }), [{ type: 'catalogueLoaded', champions: CATALOGUE }]);
    const steps: Array<{ action: GameViewAction; chosen: string; tab: string }> = [
      { action: { type: 'status', status: idle }, chosen: 'Ahri', tab: 'items' },
      { action: { type: 'status', status: jinx() }, chosen: 'Jinx', tab: 'augments' },
      // The user looks elsewhere during the game…
      { action: { type: 'choose', id: 'Lux' }, chosen: 'Lux', tab: 'augments' },
      { action: { type: 'selectTab', tab: 'skills' }, chosen: 'Lux', tab: 'skills' },
      // …and the mode becoming known is the same game: nothing moves.
      { action: { type: 'status', status: jinx('KIWI') }, chosen: 'Lux', tab: 'skills' },
      { action: { type: 'status', status: idle }, chosen: 'Lux', tab: 'skills' },
      // The next game switches back, to the same champion and the augments.
      { action: { type: 'status', status: jinx('KIWI') }, chosen: 'Jinx', tab: 'augments' },
    ];
    for (const step of steps) {
      state = gameViewReducer(state, step.action);
      expect(choice(state)).toEqual({ chosen: step.chosen, tab: step.tab });
    }
  });

  it('an error status ends the game as idle does, and keeps the chosen champion', () => {
    const state = run(initialGameView({ championId: null, tab: 'augments' }), [
      { type: 'catalogueLoaded', champions: CATALOGUE },
      { type: 'status', status: jinx() },
      { type: 'choose', id: 'Ahri' },
      { type: 'status', status: { kind: 'error', message: '실패' } },
    ]);
    expect(choice(state)).toEqual({ chosen: 'Ahri', tab: 'augments' });
    expect(choice(gameViewReducer(state, { type: 'status', status: jinx() }))).toEqual({ chosen: 'Jinx', tab: 'augments' });
  });

  it('switches when the catalogue arrives during a game', () => {
    const before = run(initialGameView({ championId: 'Ahri', tab: 'videos' }), [{ type: 'status', status: jinx() }]);
    expect(before.chosenId).toBe('Ahri');
    expect(chosenChampion(before)).toBeNull();
    const after = gameViewReducer(before, { type: 'catalogueLoaded', champions: CATALOGUE });
    expect(choice(after)).toEqual({ chosen: 'Jinx', tab: 'augments' });
  });

  it('keeps a remembered id that the catalogue lacks, showing no champion', () => {
    const state = run(initialGameView({ championId: 'Gone', tab: 'skills' }), [{ type: 'catalogueLoaded', champions: CATALOGUE }]);
    expect(state.chosenId).toBe('Gone');
    expect(chosenChampion(state)).toBeNull();
  });

  it('a failed catalogue keeps the error and matches nothing', () => {
    const state = run(initialGameView({ championId: null, tab: 'augments' }), [
      { type: 'catalogueFailed', message: 'OP.GG 정보를 받지 못했어요' },
      { type: 'status', status: jinx() },
    ]);
    expect(state.catalogueError).toBe('OP.GG 정보를 받지 못했어요');
    expect(state.chosenId).toBeNull();
  });
});
