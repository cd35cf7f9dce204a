// Augments: the champion's list from the service, the shared augment dictionary, how well an augment
// answers a search, and the ranking of a list for a search.

import { plainText } from './markup';
import { initials, isInitials, searchKey } from './search';

export interface AugmentEntry {
  id: string | number;
  name: string;
  /** With the game's markup. */
  desc: string;
  tier: number | null;
  popular: number | null;
  /** The plain text of `desc`. */
  plain: string;
}

/** An augment with its search keys worked out once, so a keystroke only compares texts. */
export interface IndexedAugment {
  augment: AugmentEntry;
  nameKey: string;
  nameInitials: string;
  plainKey: string;
}

export const CHAMPION_AUGMENT_LIMIT = 30;
export const DICTIONARY_LIMIT = 10;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

const finiteOrNull = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);

/** An augment of the service's `augments` answer, or null when it cannot be shown. */
export function toAugmentEntry(value: unknown): AugmentEntry | null {
  if (!isObject(value)) return null;
  const { id, name, desc } = value;
  if ((typeof id !== 'string' && typeof id !== 'number') || typeof name !== 'string') return null;
  const markup = typeof desc === 'string' ? desc : '';
  return { id, name, desc: markup, tier: finiteOrNull(value.tier), popular: finiteOrNull(value.popular), plain: plainText(markup) };
}

/** A row of the dictionary table `game_augments`; its plain text is the one the server stored. */
export function toDictionaryEntry(value: unknown): AugmentEntry | null {
  if (!isObject(value)) return null;
  const { id, name, description, plain } = value;
  if ((typeof id !== 'string' && typeof id !== 'number') || typeof name !== 'string') return null;
  const markup = typeof description === 'string' ? description : '';
  return { id, name, desc: markup, tier: null, popular: null, plain: typeof plain === 'string' ? plain : plainText(markup) };
}

/** Ids of the two sources are compared as text: one may send numbers where the other sends digits. */
export function augmentIdKey(id: string | number): string {
  return String(id);
}

export function indexAugments(list: readonly AugmentEntry[]): IndexedAugment[] {
  return list.map((augment) => ({
    augment,
    nameKey: searchKey(augment.name),
    nameInitials: initials(augment.name),
    plainKey: searchKey(augment.plain),
  }));
}

/** A query worked out once for a whole list. */
export interface AugmentQuery {
  key: string;
  initials: boolean;
  /** The words as typed, as search keys of two characters or more. */
  words: string[];
}

export function augmentQuery(query: string): AugmentQuery {
  const key = searchKey(query);
  return {
    key,
    initials: key.length >= 2 && isInitials(key),
    words: query
      .split(/\s+/)
      .map(searchKey)
      .filter((word) => word.length >= 2),
  };
}

function inOrder(letters: string, within: string): boolean {
  let at = 0;
  for (const letter of letters) {
    at = within.indexOf(letter, at);
    if (at < 0) return false;
    at += letter.length;
  }
  return true;
}

/**
 * How well an augment answers a query: its name equal to, beginning with or containing the query; for
 * two initials or more, its name's initials beginning with, containing, or holding them in order;
 * else the share of the typed words that its effect text contains, up to 20.
 */
export function augmentScore(item: IndexedAugment, query: AugmentQuery): number {
  const { key } = query;
  if (key === '') return 0;
  if (item.nameKey === key) return 100;
  if (item.nameKey.startsWith(key)) return 80;
  if (item.nameKey.includes(key)) return 60;
  if (query.initials) {
    if (item.nameInitials.startsWith(key)) return 70;
    if (item.nameInitials.includes(key)) return 55;
    if (inOrder(key, item.nameInitials)) return 30;
  }
  if (query.words.length === 0) return 0;
  let found = 0;
  for (const word of query.words) if (item.plainKey.includes(word)) found += 1;
  return found === 0 ? 0 : Math.round((20 * found) / query.words.length);
}

const korean = new Intl.Collator('ko');

interface Scored {
  augment: AugmentEntry;
  score: number;
}

/** Negative when `a` goes first: higher score, then more picked, then the name in Korean order. */
function compareScored(a: Scored, b: Scored): number {
  return b.score - a.score || (b.augment.popular ?? 0) - (a.augment.popular ?? 0) || korean.compare(a.augment.name, b.augment.name);
}

/**
 * Augments that answer the query, best first, then the most picked, then by name; at most `limit`.
 * Only the best `limit` are kept in order while scanning: comparing names in Korean order is slow
 * enough that sorting a whole dictionary of close scores would cost a frame on every keystroke.
 */
export function rankAugments(query: string, list: readonly IndexedAugment[], limit: number): AugmentEntry[] {
  const worked = augmentQuery(query);
  const best: Scored[] = [];
  if (limit <= 0) return [];
  for (const item of list) {
    const score = augmentScore(item, worked);
    if (score === 0) continue;
    const candidate = { augment: item.augment, score };
    if (best.length === limit && compareScored(candidate, best[limit - 1]!) >= 0) continue;
    let low = 0;
    let high = best.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (compareScored(candidate, best[middle]!) < 0) high = middle;
      else low = middle + 1;
    }
    best.splice(low, 0, candidate);
    if (best.length > limit) best.pop();
  }
  return best.map((entry) => entry.augment);
}
