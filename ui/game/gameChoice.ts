// The remembered choice, `neugeut.game`: the last champion and tab, shared by the main and the mini
// window (the last write wins). Storage that is missing, refuses or holds something else than a JSON
// object gives no champion and the augments tab, and the page goes on without remembering.

import { PREFERENCE_KEYS, readJsonPreference, writePreference } from '../foundation/preferences';
import { isGameTab, type ChampionId, type GameTabId } from './gameView';

export interface GameChoice {
  championId: ChampionId | null;
  tab: GameTabId;
}

export function toGameChoice(stored: unknown): GameChoice {
  const record = typeof stored === 'object' && stored !== null && !Array.isArray(stored) ? (stored as Record<string, unknown>) : {};
  const id = record.championId;
  return {
    championId: typeof id === 'string' || (typeof id === 'number' && Number.isFinite(id)) ? id : null,
    tab: isGameTab(record.tab) ? record.tab : 'augments',
  };
}

export function readGameChoice(): GameChoice {
  return toGameChoice(readJsonPreference(PREFERENCE_KEYS.game));
}

/** The stored text: `championId` is left out while none is chosen. */
export function gameChoiceText(choice: GameChoice): string {
  return JSON.stringify(choice.championId === null ? { tab: choice.tab } : { championId: choice.championId, tab: choice.tab });
}

export function writeGameChoice(choice: GameChoice): void {
  writePreference(PREFERENCE_KEYS.game, gameChoiceText(choice));
}
