// The game view's state and every change to it, as one pure reducer: the catalogue, the chosen
// champion and tab, the host's status, and the once-per-game switch to a detected champion.

import { matchStatus, type ChampionEntry, type GameStatus } from './champions';

export type GameTabId = 'augments' | 'skills' | 'items' | 'videos';

export const GAME_TABS: ReadonlyArray<{ id: GameTabId; label: string }> = [
  { id: 'augments', label: '증강' },
  { id: 'skills', label: '스킬·빌드' },
  { id: 'items', label: '아이템' },
  { id: 'videos', label: '영상' },
];

export function isGameTab(value: unknown): value is GameTabId {
  return GAME_TABS.some((tab) => tab.id === value);
}

export type ChampionId = string | number;

export interface GameViewState {
  /** Absent until the service answers; the view fetches it again every time it opens. */
  catalogue: ChampionEntry[] | null;
  catalogueError: string | null;
  /** Kept even while no catalogue entry has it, so a remembered choice survives a late catalogue. */
  chosenId: ChampionId | null;
  tab: GameTabId;
  /** None until the host answers; never outside the host. */
  status: GameStatus | null;
  /** The champion detection last switched to during the current game. */
  switchedId: ChampionId | null;
}

export type GameViewAction =
  | { type: 'catalogueLoaded'; champions: ChampionEntry[] }
  | { type: 'catalogueFailed'; message: string }
  | { type: 'status'; status: GameStatus }
  | { type: 'choose'; id: ChampionId }
  | { type: 'selectTab'; tab: GameTabId };

export function initialGameView(choice: { championId: ChampionId | null; tab: GameTabId }): GameViewState {
  return { catalogue: null, catalogueError: null, chosenId: choice.championId, tab: choice.tab, status: null, switchedId: null };
}

/**
 * Switches to the detected champion once per game: a later status of the same game (its mode now
 * known, say) leaves the user's own choice alone, and only a status outside a game lets the next
 * detection switch again, even to the same champion.
 */
function followDetection(state: GameViewState): GameViewState {
  if (state.status === null || state.status.kind !== 'detected') {
    return state.switchedId === null ? state : { ...state, switchedId: null };
  }
  const match = matchStatus(state.status, state.catalogue);
  if (match === null || match.id === state.switchedId) return state;
  return { ...state, switchedId: match.id, chosenId: match.id, tab: 'augments' };
}

export function gameViewReducer(state: GameViewState, action: GameViewAction): GameViewState {
  switch (action.type) {
    case 'catalogueLoaded':
      return followDetection({ ...state, catalogue: action.champions, catalogueError: null });
    case 'catalogueFailed':
      return { ...state, catalogueError: action.message };
    case 'status':
      return followDetection({ ...state, status: action.status });
    case 'choose':
      return { ...state, chosenId: action.id };
    case 'selectTab':
      return { ...state, tab: action.tab };
  }
}

/** The chosen champion: the catalogue's entry with the chosen id, if the catalogue is there and has it. */
export function chosenChampion(state: GameViewState): ChampionEntry | null {
  if (state.catalogue === null || state.chosenId === null) return null;
  return state.catalogue.find((entry) => entry.id === state.chosenId) ?? null;
}
