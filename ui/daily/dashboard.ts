// What the dashboard loads for its cards, and which cards its grid shows in which order. The loads
// come in as functions, so this module stays free of the service and tests can answer them by hand.

import type { DayKey } from '../foundation/days';
import type { LedgerMonth } from '../money/ledger';
import { EMPTY_QUOTES, valuePortfolio, type PortfolioValuation, type QuoteSet } from '../money/portfolio';
import type { TradeJournal } from '../money/investData';
import type { DietDay } from './diet';
import type { WorkoutWeek } from './workout';

/** The holdings in won, and whether their prices are the service's made-up sample. */
export interface Holdings {
  valuation: PortfolioValuation;
  sample: boolean;
}

/** The cards' data; each item is present or absent (null). */
export interface DashboardData {
  dietDays: DietDay[] | null;
  calorieTarget: number | null;
  workoutWeek: WorkoutWeek | null;
  holdings: Holdings | null;
  money: LedgerMonth | null;
  /** Whether the investment load was part of this load: absent holdings then mean no trades. */
  investLoaded: boolean;
}

export interface DashboardLoads {
  loadDietWeek(today: DayKey): Promise<DietDay[]>;
  loadDietProfile(): Promise<{ target_kcal: number | null } | null>;
  loadWorkoutWeek(today: DayKey, zone: string): Promise<WorkoutWeek>;
  loadTrades(): Promise<TradeJournal>;
  fetchQuotes(): Promise<QuoteSet>;
  loadLedgerMonth(today: DayKey, offset: number): Promise<LedgerMonth>;
}

/**
 * The journal valued at today's quotes; no trades, no holdings (and no quotes asked for). When the
 * quotes cannot be had the holdings still show, unpriced, as on the investment page: the user has
 * them, and the card must not say there are none.
 */
export async function loadHoldings(loads: Pick<DashboardLoads, 'loadTrades' | 'fetchQuotes'>): Promise<Holdings | null> {
  const { trades, instruments } = await loads.loadTrades();
  if (trades.length === 0) return null;
  const quotes = await loads.fetchQuotes().catch(() => EMPTY_QUOTES);
  return { valuation: valuePortfolio(trades, instruments, quotes.quotes, quotes.fx?.rate ?? null), sample: quotes.sample };
}

/** The interests as the profile holds them: a missing or broken list is empty, duplicates count once. */
export function interestsOf(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return [...new Set(value.filter((key): key is string => typeof key === 'string'))];
}

/** What tells two lists of interests apart for reloading: the keys joined by commas. */
export function interestsKey(interests: readonly string[]): string {
  return interests.join(',');
}

// A load that fails counts as absent, without a message: the card is left out or shown empty.
async function absentOnFailure<T>(load: (() => Promise<T>) | null): Promise<T | null> {
  if (load === null) return null;
  try {
    return await load();
  } catch {
    return null;
  }
}

/**
 * Starts every card's load at once (the areas the user has not chosen are never asked) and answers
 * the items together once all have settled.
 */
export async function loadDashboardData(
  interests: readonly string[],
  today: DayKey,
  zone: string,
  loads: DashboardLoads,
): Promise<DashboardData> {
  const chosen = new Set(interests);
  const diet = chosen.has('diet');
  const [dietDays, dietProfile, workoutWeek, holdings, money] = await Promise.all([
    absentOnFailure(diet ? () => loads.loadDietWeek(today) : null),
    absentOnFailure(diet ? () => loads.loadDietProfile() : null),
    absentOnFailure(chosen.has('workout') ? () => loads.loadWorkoutWeek(today, zone) : null),
    absentOnFailure(chosen.has('invest') ? () => loadHoldings(loads) : null),
    absentOnFailure(() => loads.loadLedgerMonth(today, 0)),
  ]);
  return {
    dietDays,
    calorieTarget: dietProfile?.target_kcal ?? null,
    workoutWeek,
    holdings,
    money,
    investLoaded: chosen.has('invest'),
  };
}

export interface Announcement {
  title: string;
  tag: string;
  text: string;
}

export const ANNOUNCEMENTS: Readonly<Record<string, Announcement>> = {
  game: { title: '증바람 최근 전적', tag: 'Phase 5', text: '라이엇 ID를 연결하면 챔피언별 성적이 보여요' },
  fashion: { title: '찜한 상품 가격', tag: 'Phase 6', text: '찜한 상품이 싸지면 여기서 알려줘요' },
};

export const NO_INTERESTS = '폰 앱 더보기에서 맡길 것(식단·운동·투자…)을 고르면 여기 카드가 생겨요';

export type CardSlot =
  | { kind: 'diet'; days: DietDay[]; target: number | null }
  | { kind: 'workout'; week: WorkoutWeek }
  | { kind: 'holdings'; holdings: Holdings | null }
  | { kind: 'announcement'; key: string; announcement: Announcement }
  | { kind: 'hint' }
  | { kind: 'spending'; month: LedgerMonth };

/**
 * The grid's cards, in the order of the interests, then the spending card. `data` is null until the
 * first load has settled: until then only the cards that need no data show.
 */
export function cardSlots(interests: readonly string[], data: DashboardData | null): CardSlot[] {
  const slots: CardSlot[] = [];
  for (const key of interests) {
    if (key === 'diet') {
      if (data?.dietDays) slots.push({ kind: 'diet', days: data.dietDays, target: data.calorieTarget });
    } else if (key === 'workout') {
      if (data?.workoutWeek) slots.push({ kind: 'workout', week: data.workoutWeek });
    } else if (key === 'invest') {
      // Until a load that asked for the holdings has settled (a newly chosen area), the card waits.
      if (data?.investLoaded) slots.push({ kind: 'holdings', holdings: data.holdings });
    } else if (Object.hasOwn(ANNOUNCEMENTS, key)) {
      slots.push({ kind: 'announcement', key, announcement: ANNOUNCEMENTS[key]! });
    }
  }
  if (interests.length === 0) slots.push({ kind: 'hint' });
  const month = data?.money;
  if (month && (month.entries.length > 0 || month.summary.budgets.length > 0)) slots.push({ kind: 'spending', month });
  return slots;
}
