import { describe, expect, it } from 'vitest';
import { filterItems, indexItems, toItemEntry, type ItemEntry } from './items';

const items: ItemEntry[] = [
  { id: 1, name: '포로 간식', gold: 0, desc: '' },
  { id: 2, name: '무한의 대검', gold: 3450, desc: '' },
  { id: 3, name: '도란의 검', gold: 450, desc: '' },
  { id: 4, name: '라바돈의 죽음모자', gold: 3600, desc: '' },
  { id: 5, name: 'B. F. 대검', gold: 1300, desc: '' },
];
const index = indexItems(items);
const names = (query: string) => filterItems(query, index).map((item) => item.name);

describe('item filter', () => {
  it.each([
    { query: '', names: ['라바돈의 죽음모자', '무한의 대검', 'B. F. 대검', '도란의 검'] },
    { query: '대검', names: ['무한의 대검', 'B. F. 대검'] },
    { query: 'bf', names: ['B. F. 대검'] },
    { query: 'ㅁㅎ', names: ['무한의 대검'] },
    { query: 'ㄷㄱ', names: [] },
    // A free item is never listed, not even by its own name.
    { query: '포로 간식', names: [] },
  ])('$query', ({ query, names: expected }) => {
    expect(names(query)).toEqual(expected);
  });

  it('shows at most 30', () => {
    const many = Array.from({ length: 40 }, (_, i) => ({ id: i, name: `아이템${i}`, gold: 100 + i, desc: '' }));
    expect(filterItems('', indexItems(many))).toHaveLength(30);
  });

  it('takes only items with a name and a price from the service', () => {
    expect(toItemEntry({ id: 1, name: '검', gold: 300 })).toEqual({ id: 1, name: '검', gold: 300, desc: '' });
    expect(toItemEntry({ id: 1, name: '검', gold: '300' })).toBeNull();
    expect(toItemEntry({ name: '검', gold: 300 })).toBeNull();
  });
});
