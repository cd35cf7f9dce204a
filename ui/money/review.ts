// The monthly look back at the trades: what each sell made against the average price at its time, how
// the price has moved since each buy, and how many trades carry no written reason.

import { deviceZone } from '../foundation/days';
import { applyTrade, foldOrder, round8, roundHalfUp, type Trade } from './portfolio';

export type Outcome = 'win' | 'loss' | 'even' | 'unknown';

export interface ReviewItem {
  tradeId: string;
  instrumentId: string;
  tradedAt: string;
  quantity: number;
  price: number;
  reason: string | null;
  side: 'buy' | 'sell';
  resultPct: number | null;
  realizedPnl: number | null;
  outcome: Outcome;
}

export interface TradeReview {
  month: string;
  trades: ReviewItem[];
  buys: number;
  sells: number;
  wins: number;
  losses: number;
  buysUp: number;
  buysDown: number;
  noReason: number;
}

const KOREA_OFFSET_MS = 540 * 60_000;

/**
 * The month (YYYY-MM) of an instant in Korean time. Korea keeps no daylight saving, so a fixed nine
 * hours gives the same month on every device, whatever its own zone.
 */
export function monthKeyOf(instant: string): string {
  // Instants as the journal keeps them ("2025-03-31T16:00:00.000Z") are read as text: nine hours on
  // moves the date only from 15:00 UTC, and the month only on the month's last day.
  const match = CANONICAL.exec(instant);
  if (match) {
    const [, year, month, day, hour] = match;
    if (Number(hour) < 15 || Number(day) < daysIn(Number(year), Number(month))) return `${year}-${month}`;
    return Number(month) === 12 ? `${Number(year) + 1}-01` : `${year}-${String(Number(month) + 1).padStart(2, '0')}`;
  }
  const time = Date.parse(instant);
  if (Number.isNaN(time)) return '';
  return new Date(time + KOREA_OFFSET_MS).toISOString().slice(0, 7);
}

const CANONICAL = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):\d{2}:\d{2}(?:\.\d+)?Z$/;

function daysIn(year: number, month: number): number {
  if (month === 2) return year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0) ? 29 : 28;
  return month === 4 || month === 6 || month === 9 || month === 11 ? 30 : 31;
}

/**
 * The instants, as the journal writes them (ISO 8601 UTC with milliseconds), that bound a Korean
 * month: from its first moment up to, not including, the next month's.
 */
function monthBounds(month: string): [from: string, to: string] | null {
  const match = /^(\d{4})-(\d{2})$/.exec(month);
  if (!match) return null;
  const year = Number(match[1]);
  const index = Number(match[2]) - 1;
  return [
    new Date(Date.UTC(year, index, 1) - KOREA_OFFSET_MS).toISOString(),
    new Date(Date.UTC(year, index + 1, 1) - KOREA_OFFSET_MS).toISOString(),
  ];
}

/** The months that have buys or sells, newest first. */
export function tradeMonths(trades: readonly Trade[]): string[] {
  const months = new Set<string>();
  for (const trade of trades) {
    if (trade.side === 'initial') continue;
    const month = monthKeyOf(trade.traded_at);
    if (month !== '') months.add(month);
  }
  return [...months].sort().reverse();
}

function itemOf(trade: Trade, side: 'buy' | 'sell', resultPct: number | null, realizedPnl: number | null): ReviewItem {
  const reason = trade.reason?.trim() ?? '';
  return {
    tradeId: trade.id,
    instrumentId: trade.instrument_id,
    tradedAt: trade.traded_at,
    quantity: trade.quantity,
    price: trade.price,
    reason: reason === '' ? null : reason,
    side,
    resultPct,
    realizedPnl,
    outcome: outcomeOf(resultPct),
  };
}

function outcomeOf(resultPct: number | null): Outcome {
  if (resultPct === null) return 'unknown';
  return resultPct > 0 ? 'win' : resultPct < 0 ? 'loss' : 'even';
}

/**
 * The buys and sells of one month. Every trade moves the running holdings, whatever its month, so a
 * sell is measured against the average price at its own time.
 */
export function reviewMonth(
  trades: readonly Trade[],
  month: string,
  prices: ReadonlyMap<string, number>,
): TradeReview {
  const holdings = new Map<string, { quantity: number; avgPrice: number }>();
  const items: ReviewItem[] = [];
  // Compared as text, like the fold's order: no date is read for each trade.
  const [from, to] = monthBounds(month) ?? ['', ''];

  for (const trade of foldOrder(trades)) {
    let holding = holdings.get(trade.instrument_id);
    if (!holding) {
      holding = { quantity: 0, avgPrice: 0 };
      holdings.set(trade.instrument_id, holding);
    }
    const inMonth = trade.side !== 'initial' && trade.traded_at >= from && trade.traded_at < to;
    // A sell is measured against the average before it applies.
    const avgBefore = holding.avgPrice;
    // A sell beyond what was held is skipped here too, and so left out of the list.
    if (!applyTrade(holding, trade) || !inMonth) continue;

    if (trade.side === 'sell') {
      const profit = round8(trade.quantity * (trade.price - avgBefore) - trade.fee);
      const cost = trade.quantity * avgBefore;
      const resultPct = cost === 0 ? null : roundHalfUp((profit / cost) * 100, 2);
      items.push(itemOf(trade, 'sell', resultPct, profit));
    } else {
      const current = prices.get(trade.instrument_id);
      const resultPct =
        current === undefined || trade.price <= 0 ? null : roundHalfUp((current / trade.price - 1) * 100, 2);
      items.push(itemOf(trade, 'buy', resultPct, null));
    }
  }

  const count = (test: (item: ReviewItem) => boolean) => items.reduce((n, item) => n + Number(test(item)), 0);
  return {
    month,
    trades: items,
    buys: count((item) => item.side === 'buy'),
    sells: count((item) => item.side === 'sell'),
    wins: count((item) => item.side === 'sell' && item.outcome === 'win'),
    losses: count((item) => item.side === 'sell' && item.outcome === 'loss'),
    buysUp: count((item) => item.side === 'buy' && item.outcome === 'win'),
    buysDown: count((item) => item.side === 'buy' && item.outcome === 'loss'),
    noReason: count((item) => item.reason === null),
  };
}

/** The month chips: the six newest months at most. */
export const REVIEW_MONTHS = 6;

/** "3월" within the shown month's year, "24년 12월" otherwise. */
export function monthChipLabel(month: string, shownMonth: string): string {
  const monthNumber = Number(month.slice(5, 7));
  if (month.slice(0, 4) === shownMonth.slice(0, 4)) return `${monthNumber}월`;
  return `${month.slice(2, 4)}년 ${monthNumber}월`;
}

/** The counts line under the card's heading. */
export function reviewCountsLine(review: TradeReview): string {
  const line =
    `매도 ${review.sells}건 (이득 ${review.wins} · 손해 ${review.losses}) · ` +
    `매수 ${review.buys}건 (산 뒤 오름 ${review.buysUp} · 내림 ${review.buysDown})`;
  return review.noReason > 0 ? `${line} · 이유 안 적음 ${review.noReason}` : line;
}

const shortDates = new Map<string, Intl.DateTimeFormat>();

/**
 * Month and day of an instant in a time zone (the device's unless given), the Korean short way:
 * "3. 15.". A list passes the zone it read once, as reading it costs more than the formatting.
 */
export function shortDate(instant: string, zone: string = deviceZone()): string {
  const time = Date.parse(instant);
  if (Number.isNaN(time)) return '';
  // Kept per zone: a laptop that travels changes its zone while the page stays open.
  let format = shortDates.get(zone);
  if (!format) {
    format = new Intl.DateTimeFormat('ko-KR', { month: 'numeric', day: 'numeric', timeZone: zone });
    shortDates.set(zone, format);
  }
  return format.format(time);
}
