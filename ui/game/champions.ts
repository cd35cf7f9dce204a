// The champion catalogue, the game status the host publishes, matching one against the other, and the
// picker's ranking of the catalogue for what the user types.

import { initials, isInitials, searchKey } from './search';

/** One champion of the catalogue, in the server's order. `id` is only ever compared for equality. */
export interface ChampionEntry {
  id: string | number;
  key: string;
  name: string;
  nameEn: string;
}

/** What the host's game watcher publishes. */
export type GameStatus =
  | { kind: 'idle' }
  | { kind: 'detected'; championKey: string | null; championName: string; gameMode: string | null }
  | { kind: 'error'; message: string };

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null);

/** A status from the host, or null when the payload is not one: the page then keeps what it had. */
export function toGameStatus(value: unknown): GameStatus | null {
  if (!isObject(value)) return null;
  switch (value.kind) {
    case 'idle':
      return { kind: 'idle' };
    case 'detected':
      return {
        kind: 'detected',
        championKey: textOrNull(value.championKey),
        championName: textOrNull(value.championName) ?? '',
        gameMode: textOrNull(value.gameMode),
      };
    case 'error':
      return typeof value.message === 'string' ? { kind: 'error', message: value.message } : null;
    default:
      return null;
  }
}

/** A catalogue entry from the service, or null when it lacks what the page needs. */
export function toChampionEntry(value: unknown): ChampionEntry | null {
  if (!isObject(value)) return null;
  const { id, key, name, nameEn } = value;
  if (typeof id !== 'string' && typeof id !== 'number') return null;
  if (typeof key !== 'string' || typeof name !== 'string') return null;
  return { id, key, name, nameEn: typeof nameEn === 'string' ? nameEn : '' };
}

/**
 * The catalogue entry the status names: by the game's internal key first (any letter case), then by
 * the display name, compared by search key with the Korean and the English names.
 */
export function matchStatus(status: GameStatus | null, catalogue: readonly ChampionEntry[] | null): ChampionEntry | null {
  if (status === null || catalogue === null || status.kind !== 'detected') return null;
  if (status.championKey) {
    const wanted = status.championKey.toLowerCase();
    const byKey = catalogue.find((entry) => entry.key.toLowerCase() === wanted);
    if (byKey) return byKey;
  }
  const name = searchKey(status.championName);
  if (name === '') return null;
  return catalogue.find((entry) => searchKey(entry.name) === name || searchKey(entry.nameEn) === name) ?? null;
}

/** A catalogue entry with its search keys worked out once, so ranking per keystroke only compares. */
export interface IndexedChampion {
  entry: ChampionEntry;
  nameKey: string;
  nameEnKey: string;
  nameInitials: string;
}

export function indexChampions(catalogue: readonly ChampionEntry[]): IndexedChampion[] {
  return catalogue.map((entry) => ({
    entry,
    nameKey: searchKey(entry.name),
    nameEnKey: searchKey(entry.nameEn),
    nameInitials: initials(entry.name),
  }));
}

export const PICKER_LIMIT = 8;

/**
 * The picker's list for a typed query: names that begin with it, then names (Korean or English) that
 * contain it, then, for a query of consonants only, names whose initials begin with it; catalogue
 * order among equals, at most eight. An empty key lists the catalogue's first eight.
 */
export function rankChampions(query: string, index: readonly IndexedChampion[], limit = PICKER_LIMIT): ChampionEntry[] {
  const key = searchKey(query);
  if (key === '') return index.slice(0, limit).map((item) => item.entry);
  const byInitials = isInitials(key);
  const buckets: ChampionEntry[][] = [[], [], []];
  for (const item of index) {
    const score =
      item.nameKey.startsWith(key) ? 3
      : item.nameKey.includes(key) || item.nameEnKey.includes(key) ? 2
      : byInitials && item.nameInitials.startsWith(key) ? 1
      : 0;
    if (score > 0) buckets[3 - score]!.push(item.entry);
  }
  return buckets.flat().slice(0, limit);
}
