// The rules of the trade dialog: what a new trade must be, how the typed numbers and the chosen day
// become the row that is stored.

import { todayKey } from '../foundation/days';
import {
  SELL_TOLERANCE,
  applyTrade,
  currencyWord,
  foldOrder,
  unitWord,
  type Instrument,
  type Trade,
  type TradeSide,
} from './portfolio';
import { formatQuantity } from './priceTexts';

export interface NewTrade {
  instrument_id: string;
  side: TradeSide;
  quantity: number;
  price: number;
  fee?: number;
  /** ISO 8601 in UTC; now when left out. */
  traded_at?: string;
  reason?: string | null;
}

export const REASON_MAX = 200;

export type TradeProblem = { key: 'quantity' } | { key: 'price' } | { key: 'oversell'; held: number };

/** The dialog's side chips, in their order. */
export const DIALOG_SIDE_LABELS: ReadonlyArray<readonly [TradeSide, string]> = [
  ['initial', '원래 들고 있음'],
  ['buy', '샀어'],
  ['sell', '팔았어'],
];

/** How much of the instrument was held at `time`, counting only trades at or before it. */
export function heldAt(
  trades: readonly Trade[],
  instrumentId: string,
  quantity: number,
  time: string,
): { ok: boolean; held: number } {
  const holding = { quantity: 0, avgPrice: 0 };
  const earlier = trades.filter((trade) => trade.instrument_id === instrumentId && trade.traded_at <= time);
  for (const trade of foldOrder(earlier)) applyTrade(holding, trade);
  return { ok: quantity <= holding.quantity + SELL_TOLERANCE, held: holding.quantity };
}

/** What is wrong with a new trade, checked against the journal, or null when it can be stored. */
export function validateTrade(trade: NewTrade, trades: readonly Trade[], now: Date = new Date()): TradeProblem | null {
  // Written as negations so that a number that is not a number fails too.
  if (!(trade.quantity > 0)) return { key: 'quantity' };
  if (!(trade.price >= 0)) return { key: 'price' };
  if (trade.side === 'sell') {
    const { ok, held } = heldAt(trades, trade.instrument_id, trade.quantity, trade.traded_at ?? now.toISOString());
    if (!ok) return { key: 'oversell', held };
  }
  return null;
}

export function tradeProblemText(problem: TradeProblem): string {
  switch (problem.key) {
    case 'quantity':
      return '수량을 0보다 크게 넣어 주세요';
    case 'price':
      return '가격을 넣어 주세요';
    case 'oversell':
      return `가지고 있는 것보다 많이 팔 수는 없어요 (그때 보유 ${formatQuantity(problem.held)})`;
  }
}

const DECIMAL = /^[+-]?(\d+(\.\d*)?|\.\d+)$/;

/**
 * A number typed in the quantity or price field: commas are dropped and the rest read as a decimal
 * number. Blank reads as 0 (the rules then refuse it with their own words); anything else is NaN.
 */
export function parseNumberText(text: string): number {
  const bare = text.replace(/,/g, '').trim();
  if (bare === '') return 0;
  return DECIMAL.test(bare) ? Number(bare) : Number.NaN;
}

/**
 * When a trade on the chosen day happened: today means now; another day means noon local time on that
 * day, which stays on that date in every zone the trade is later read in. Sent as ISO 8601 in UTC.
 */
export function tradeTimeFor(dayKey: string, now: Date = new Date()): string {
  if (dayKey === todayKey(now)) return now.toISOString();
  const [year, month, day] = dayKey.split('-').map(Number);
  return new Date(year ?? NaN, (month ?? NaN) - 1, day ?? NaN, 12, 0, 0, 0).toISOString();
}

/** The reason as stored: trimmed, at most 200 characters, null when blank. */
export function reasonToStore(reason: string | null | undefined): string | null {
  const trimmed = (reason ?? '').trim();
  if (trimmed === '') return null;
  let cut = trimmed.slice(0, REASON_MAX);
  // A cut between the two halves of an emoji would store half a character.
  if (/[\uD800-\uDBFF]$/.test(cut)) cut = cut.slice(0, -1);
  return cut;
}

/** The secondary line of a search result's market. */
export function marketWord(kind: string): string {
  return kind === 'crypto' ? '코인(업비트 원화)' : '미국 주식';
}

/** The search result's second line: "BTC · 코인(업비트 원화) · Bitcoin". */
export function searchResultLine(instrument: Instrument): string {
  const parts = [instrument.symbol, marketWord(instrument.kind)];
  if (instrument.name_ko !== null) parts.push(instrument.name);
  return parts.join(' · ');
}

/** The price field's label, which names what the price means for the side. */
export function priceLabel(side: TradeSide, instrument: Pick<Instrument, 'kind' | 'currency'> | null): string {
  const currency = currencyWord(instrument?.currency ?? 'KRW');
  if (side === 'initial') return `평단 (${currency})`;
  return `가격 (${currency}, 1${unitWord(instrument?.kind ?? 'crypto')}당)`;
}
