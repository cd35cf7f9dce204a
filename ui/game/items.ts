// The items of the mode: the service's list and the filter the items tab shows.

import { initials, searchKey } from './search';

export interface ItemEntry {
  id: string | number;
  name: string;
  gold: number;
  desc: string;
}

export const ITEM_LIMIT = 30;

export function toItemEntry(value: unknown): ItemEntry | null {
  if (typeof value !== 'object' || value === null) return null;
  const { id, name, gold, desc } = value as Record<string, unknown>;
  if ((typeof id !== 'string' && typeof id !== 'number') || typeof name !== 'string') return null;
  if (typeof gold !== 'number' || !Number.isFinite(gold)) return null;
  return { id, name, gold, desc: typeof desc === 'string' ? desc : '' };
}

export interface IndexedItem {
  item: ItemEntry;
  nameKey: string;
  nameInitials: string;
}

export function indexItems(items: readonly ItemEntry[]): IndexedItem[] {
  return items.map((item) => ({ item, nameKey: searchKey(item.name), nameInitials: initials(item.name) }));
}

/**
 * Items that cost something (free ones such as the poro snack are no build advice), matching the name
 * or its initials when a query is typed, dearest first, at most 30.
 */
export function filterItems(query: string, items: readonly IndexedItem[], limit = ITEM_LIMIT): ItemEntry[] {
  const key = searchKey(query);
  return items
    .filter(({ item, nameKey, nameInitials }) => item.gold > 0 && (key === '' || nameKey.includes(key) || nameInitials.startsWith(key)))
    .map(({ item }) => item)
    .sort((a, b) => b.gold - a.gold)
    .slice(0, limit);
}
