// The AI cost page's figures: this month's and last month's model calls from `llm_calls`, the paid
// provider's share, application against evaluation calls, the last thirty days and three ranked
// breakdowns. Pure functions only; the read lives in dailyData.ts.

import { addDays, type DayKey } from '../foundation/days';
import { numberOf } from './numbers';
import { dayKeysIn } from './zoneDays';

/** An `llm_calls` row as read; every column may be missing. */
export interface LlmCallRow {
  created_at: string;
  provider: string | null;
  model: string | null;
  feature: string | null;
  client: string | null;
  eval_name: string | null;
  cost_usd: unknown;
  status: string | null;
}

export interface CostGroup {
  key: string;
  cost: number;
  calls: number;
}

export interface DayCost {
  date: DayKey;
  app: number;
  eval: number;
}

export interface CostSummary {
  monthStart: DayKey;
  month: { cost: number; calls: number; errors: number; appCost: number; evalCost: number };
  previousMonthCost: number;
  paid: { cost: number; calls: number };
  byProvider: CostGroup[];
  byFeature: CostGroup[];
  byEval: CostGroup[];
  days: DayCost[];
}

export const PAID_PROVIDER = 'claude';
export const WON_PER_DOLLAR = 1_400;
export const CHART_DAYS = 30;
export const MIN_SCALE_USD = 0.0001;
export const UNNAMED_EVAL = '(이름 없음)';

/** A row's cost in dollars: a number or decimal text; anything unreadable counts 0 (the call still counts). */
export function costOf(row: Pick<LlmCallRow, 'cost_usd'>): number {
  return numberOf(row.cost_usd) ?? 0;
}

export function monthStartOf(today: DayKey): DayKey {
  return `${today.slice(0, 8)}01`;
}

export function previousMonthStartOf(today: DayKey): DayKey {
  return monthStartOf(addDays(monthStartOf(today), -1));
}

/**
 * The first instant read: midnight UTC of the day before the previous month begins. The extra day lets
 * a device east or west of UTC find the whole of its previous month's first day.
 */
export function costReadStart(today: DayKey): string {
  return `${addDays(previousMonthStartOf(today), -1)}T00:00:00.000Z`;
}

const isEval = (row: LlmCallRow) => row.client === 'eval';

function keyOf(value: string | null): string | null {
  return value === null || value === '' ? null : value;
}

class Groups {
  private readonly groups = new Map<string, CostGroup>();

  add(key: string | null, cost: number): void {
    if (key === null) return;
    const group = this.groups.get(key);
    if (group) {
      group.cost += cost;
      group.calls += 1;
    } else {
      this.groups.set(key, { key, cost, calls: 1 });
    }
  }

  /** Dearest first, then the busiest; the sort is stable, so remaining ties keep the order first met. */
  ranked(): CostGroup[] {
    return [...this.groups.values()].sort((a, b) => b.cost - a.cost || b.calls - a.calls);
  }
}

/**
 * The page's figures from the rows read (newest first) and today's key. Each row's day is the day of
 * `created_at` in `zone` (the device's); rows dated after today count nowhere, and a row whose time is
 * no instant cannot be placed and counts nowhere either.
 */
export function summarizeCosts(rows: readonly LlmCallRow[], today: DayKey, zone: string): CostSummary {
  const monthStart = monthStartOf(today);
  const previousStart = previousMonthStartOf(today);
  const firstChartDay = addDays(today, -(CHART_DAYS - 1));
  const days: DayCost[] = Array.from({ length: CHART_DAYS }, (_, index) => ({
    date: addDays(firstChartDay, index),
    app: 0,
    eval: 0,
  }));
  const dayIndex = new Map(days.map((day, index) => [day.date, index]));
  const month = { cost: 0, calls: 0, errors: 0, appCost: 0, evalCost: 0 };
  const paid = { cost: 0, calls: 0 };
  let previousMonthCost = 0;
  const byProvider = new Groups();
  const byFeature = new Groups();
  const byEval = new Groups();
  const dayOf = dayKeysIn(zone);

  for (const row of rows) {
    const day = dayOf(row.created_at);
    if (day === null || day > today) continue;
    const cost = costOf(row);
    const evaluation = isEval(row);

    const index = dayIndex.get(day);
    if (index !== undefined) {
      const entry = days[index]!;
      if (evaluation) entry.eval += cost;
      else entry.app += cost;
    }
    if (day < monthStart) {
      if (day >= previousStart) previousMonthCost += cost;
      continue;
    }
    month.cost += cost;
    month.calls += 1;
    if (row.status === 'error') month.errors += 1;
    if (evaluation) month.evalCost += cost;
    else month.appCost += cost;
    if (row.provider === PAID_PROVIDER) {
      paid.cost += cost;
      paid.calls += 1;
    }
    byProvider.add(keyOf(row.provider), cost);
    if (evaluation) byEval.add(keyOf(row.eval_name) ?? UNNAMED_EVAL, cost);
    else byFeature.add(keyOf(row.feature), cost);
  }

  return {
    monthStart,
    month,
    previousMonthCost,
    paid,
    byProvider: byProvider.ranked(),
    byFeature: byFeature.ranked(),
    byEval: byEval.ranked(),
    days,
  };
}
