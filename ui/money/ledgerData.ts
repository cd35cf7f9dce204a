// Every service call of the ledger and the budgets. Failures are raised as an Error whose message is
// the sentence the page shows. The service limits every read and write to the signed-in user's rows,
// so reads carry no user filter.

import { todayKey } from '../foundation/days';
import { supabase } from '../foundation/service';
import { failWith, serviceMessage } from '../foundation/serviceErrors';
import { checkBudgetAmount, type BudgetRow } from './budgets';
import {
  checkEntryDate,
  periodAt,
  summarizeLedger,
  validateLedgerEntry,
  type LedgerEntry,
  type LedgerMonth,
  type NewLedgerEntry,
} from './ledger';

const ENTRY_COLUMNS = 'id, kind, amount_krw, category, memo, occurred_on, source';
const DAY_KEY = /^\d{4}-\d{2}-\d{2}$/;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

function numberOf(value: unknown): number | null {
  const number = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  return typeof number === 'number' && Number.isFinite(number) ? number : null;
}

/** A row as it came from the service, or null when it is not a ledger entry the page can show. */
export function toLedgerEntry(row: unknown): LedgerEntry | null {
  if (!isObject(row)) return null;
  const { id, kind, category, memo, occurred_on, source } = row;
  const amount = numberOf(row.amount_krw);
  if (typeof id !== 'string' && typeof id !== 'number') return null;
  if (kind !== 'expense' && kind !== 'income') return null;
  if (amount === null || typeof category !== 'string') return null;
  if (typeof occurred_on !== 'string' || !DAY_KEY.test(occurred_on)) return null;
  return {
    id: String(id),
    kind,
    amount_krw: amount,
    category,
    memo: typeof memo === 'string' ? memo : null,
    occurred_on,
    source: source === 'chat' ? 'chat' : 'manual',
  };
}

export function toBudgetRow(row: unknown): BudgetRow | null {
  if (!isObject(row)) return null;
  const amount = numberOf(row.monthly_krw);
  const category = row.category;
  if (amount === null || (category !== null && typeof category !== 'string')) return null;
  return { category, monthly_krw: amount };
}

function rowsOf<T>(data: unknown, convert: (row: unknown) => T | null): T[] {
  if (!Array.isArray(data)) return [];
  const out: T[] = [];
  for (const row of data) {
    const value = convert(row);
    if (value !== null) out.push(value);
  }
  return out;
}

/** The day of the month on which the user's ledger months begin. A failed or empty read means 1. */
export async function readStartDay(): Promise<number> {
  try {
    const { data, error } = await supabase.from('profiles').select('ledger_month_start').maybeSingle();
    if (error || !isObject(data)) return 1;
    return numberOf(data.ledger_month_start) ?? 1;
  } catch {
    return 1;
  }
}

// A failed query normally answers with an error, but a broken connection can also reject; both end
// up as the same kind of failure here.
async function settle<T>(query: PromiseLike<{ data: T; error: unknown }>): Promise<{ data: T | null; error: unknown }> {
  try {
    return await query;
  } catch (error) {
    return { data: null, error: error ?? {} };
  }
}

/**
 * The ledger month `offset` months back from the one containing `today` (0 = that month), with its
 * entries newest first and its summary. The start day is read first; entries and budgets then
 * together.
 */
export async function loadLedgerMonth(today: string, offset: number): Promise<LedgerMonth> {
  const startDay = await readStartDay();
  const period = periodAt(today, startDay, offset);
  const [entries, budgets] = await Promise.all([
    settle(
      supabase
        .from('ledger_entries')
        .select(ENTRY_COLUMNS)
        .gte('occurred_on', period.from)
        .lte('occurred_on', period.to)
        .order('occurred_on', { ascending: false })
        .order('created_at', { ascending: false }),
    ),
    settle(supabase.from('ledger_budgets').select('category, monthly_krw')),
  ]);
  // When both fail, the entries' message is the one worth showing.
  const error = entries.error ?? budgets.error;
  if (error) failWith('가계부를 불러오지 못했어요', error);
  const entryRows = rowsOf(entries.data, toLedgerEntry);
  const budgetRows = rowsOf(budgets.data, toBudgetRow);
  return { summary: summarizeLedger(entryRows, budgetRows, period), entries: entryRows };
}

/** Records an entry made by hand; a rule it breaks fails the add before anything is sent. */
export async function addLedgerEntry(entry: NewLedgerEntry): Promise<void> {
  // The form offers no later day, but a typed one gets through a date field; it is refused here too.
  const broken = validateLedgerEntry(entry) ?? checkEntryDate(entry.occurred_on, todayKey());
  if (broken !== null) throw new Error(broken);
  const { kind, amount_krw, category, memo, occurred_on } = entry;
  const { error } = await settle(
    supabase.from('ledger_entries').insert({ kind, amount_krw, category, memo, occurred_on, source: 'manual' }),
  );
  if (error) failWith('기록하지 못했어요', error);
}

export async function deleteLedgerEntry(id: string): Promise<void> {
  const { error } = await settle(supabase.from('ledger_entries').delete().eq('id', id));
  if (error) failWith('지우지 못했어요', error);
}

/** Sets the user's budget for a category (null: the overall budget); an amount of 0 removes it. */
export async function saveBudget(userId: string, category: string | null, amount: number): Promise<void> {
  if (amount === 0) {
    const remove = supabase.from('ledger_budgets').delete().eq('user_id', userId);
    const { error } = await settle(category === null ? remove.is('category', null) : remove.eq('category', category));
    if (error) failWith('예산을 지우지 못했어요', error);
    return;
  }
  const broken = checkBudgetAmount(amount);
  if (broken !== null) throw new Error(broken);
  const { error } = await settle(
    supabase
      .from('ledger_budgets')
      .upsert(
        { user_id: userId, category, monthly_krw: amount, updated_at: new Date().toISOString() },
        { onConflict: 'user_id,category' },
      ),
  );
  if (error) failWith('예산을 저장하지 못했어요', error);
}

/** The message of a failure, or the page's own words when it carries none. */
export function failureText(error: unknown, fallback: string): string {
  return serviceMessage(error) ?? fallback;
}
