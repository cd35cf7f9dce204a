import { describe, expect, it } from 'vitest';
import type { LedgerEntry } from './ledger';
import { toBudgetRow, toLedgerEntry } from './ledgerData';

// Rows come from the network: what the page cannot show is dropped, not drawn half-broken.
describe('rows read from the service', () => {
  const entry: LedgerEntry = { id: 'e1', kind: 'expense', amount_krw: 9000, category: '식비', memo: '점심', occurred_on: '2025-03-15', source: 'chat' };
  const row: Record<string, unknown> = { ...entry };

  it.each<[string, Record<string, unknown>, LedgerEntry | null]>([
    ['a whole row', {}, entry],
    ['a numeric id and amount as text', { id: 7, amount_krw: '12000' }, { ...entry, id: '7', amount_krw: 12000 }],
    ['an unknown source, a missing memo', { source: 'import', memo: undefined }, { ...entry, source: 'manual', memo: null }],
    ['an unknown kind', { kind: 'transfer' }, null],
    ['no amount', { amount_krw: null }, null],
    ['a date that is no day key', { occurred_on: '2025-03-15T00:00:00Z' }, null],
    ['no id', { id: undefined }, null],
  ])('%s', (_, change, expected) => {
    expect(toLedgerEntry({ ...row, ...change })).toEqual(expected);
  });

  it.each([
    [{ category: null, monthly_krw: 1_000_000 }, { category: null, monthly_krw: 1_000_000 }],
    [{ category: '식비', monthly_krw: '300000' }, { category: '식비', monthly_krw: 300_000 }],
    [{ monthly_krw: 1_000 }, null],
    [{ category: '식비', monthly_krw: 'lots' }, null],
    ['not a row', null],
  ])('budget row %j', (input, expected) => {
    expect(toBudgetRow(input)).toEqual(expected);
  });
});
