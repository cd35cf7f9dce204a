// The trade journal and what it adds up to. Holdings are never stored: they are folded from the trade
// rows every time, so a trade the assistant recorded from chat counts exactly like one entered here.

export type TradeSide = 'initial' | 'buy' | 'sell';

/** A row of `instruments`. `kind` is `crypto` or `us_stock` today; other kinds are shown as coins are. */
export interface Instrument {
  id: string;
  kind: string;
  symbol: string;
  name: string;
  name_ko: string | null;
  news_keywords: string[];
  currency: string;
}

/**
 * A row of `trades`, with the numbers read as numbers. `traded_at` is written as `Date.toISOString()`
 * writes it (UTC, milliseconds, "Z"): the fold and the review order and bound trades by its text.
 */
export interface Trade {
  id: string;
  instrument_id: string;
  side: TradeSide;
  quantity: number;
  price: number;
  fee: number;
  traded_at: string;
  reason: string | null;
}

export interface Position {
  instrumentId: string;
  quantity: number;
  avgPrice: number;
  costBasis: number;
}

export interface Quote {
  price: number;
  changePct: number | null;
}

/** Which of one instrument's stored data the service generated instead of reading it from a source. */
export interface SampleParts {
  candles: boolean;
  news: boolean;
}

export const NO_SAMPLE_PARTS: SampleParts = { candles: false, news: false };

/** What the service can make up when a market source cannot be reached, in the order the page names them. */
export const SAMPLE_KINDS = ['price', 'fx', 'candles', 'news'] as const;
export type SampleKind = (typeof SAMPLE_KINDS)[number];

export interface QuoteSet {
  quotes: Record<string, Quote>;
  fx: { rate: number } | null;
  missing: Array<{ reason: string }>;
  /** True when the service says prices or the rate are made up (no real source was reached). */
  sample: boolean;
  /** By instrument id, for instruments whose candles or news are made up. */
  samples: Record<string, SampleParts>;
  /** Which kinds of figures in the answer are made up, so a note names only those. */
  sampleKinds: readonly SampleKind[];
}

export const EMPTY_QUOTES: QuoteSet = { quotes: {}, fx: null, missing: [], sample: false, samples: {}, sampleKinds: [] };

export interface HoldingRow {
  instrument: Instrument;
  quantity: number;
  avgPrice: number;
  price: number | null;
  todayPct: number | null;
  marketValueKrw: number | null;
  costKrw: number | null;
  returnPct: number | null;
}

export interface PortfolioValuation {
  rows: HoldingRow[];
  totalValueKrw: number | null;
  totalCostKrw: number | null;
  totalPnlKrw: number | null;
  totalReturnPct: number | null;
  partial: boolean;
  fxRate: number | null;
}

/** How much more than is held a sell may name and still count: the dust of decimal coin amounts. */
export const SELL_TOLERANCE = 0.000000001;

/**
 * Rounds half up at the given number of decimals, as the number's decimal text reads: 1.005 (stored as
 * 1.00499999…) still rounds to 1.01 at two places.
 */
export function roundHalfUp(value: number, places: number): number {
  if (!Number.isFinite(value)) return value;
  const factor = 10 ** places;
  const magnitude = Math.abs(value);
  // With 17 significant digits at most, a number this large has no more decimals than asked for.
  if (magnitude >= 10 ** (17 - places)) return value;
  // The fraction apart from the whole part is exact, and scaled it strays by far less than a unit.
  const whole = Math.trunc(value);
  const scaled = (value - whole) * factor;
  const below = Math.floor(scaled);
  const part = scaled - below;
  // How far the decimal text may lie from the double itself, in units of the last place kept (half an
  // ulp of the value), with room for the product's own error. Clear of a half by more than that, the
  // double and its text round alike, and whole units divided back give the double of the decimal.
  const doubt = magnitude * factor * 2 ** -53 + 1e-6;
  const units = whole * factor;
  if (Math.abs(part - 0.5) > doubt && Math.abs(units) < 2 ** 52) {
    return tidy((units + (part < 0.5 ? below : below + 1)) / factor);
  }
  return tidy(shift(Math.round(shift(value, places)), -places));
}

/** No "-0": a loss rounded to nothing is nothing. */
function tidy(value: number): number {
  return value === 0 ? 0 : value;
}

/** value × 10^places, done on the decimal text (which may carry an exponent of its own: 1.5e-8). */
function shift(value: number, places: number): number {
  const [mantissa, exponent = '0'] = String(value).split('e');
  return Number(`${mantissa}e${Number(exponent) + places}`);
}

export const round8 = (value: number) => roundHalfUp(value, 8);

/** The instrument's Korean name when it has one. */
export function displayName(instrument: Pick<Instrument, 'name' | 'name_ko'>): string {
  return instrument.name_ko ?? instrument.name;
}

export function unitWord(kind: string): string {
  return kind === 'us_stock' ? '주' : '개';
}

export function currencyWord(currency: string): string {
  return currency === 'USD' ? '달러' : '원';
}

/** How a side reads in lists. */
export const SIDE_LABELS: Record<TradeSide, string> = { initial: '원래 보유', buy: '매수', sell: '매도' };

/**
 * Trades in the order the fold applies them: by `traded_at` as text, and at equal times a sell after
 * the other sides, so a buy and a sell stamped with the same instant never refuse the sell.
 */
export function foldOrder<T extends Pick<Trade, 'traded_at' | 'side'>>(trades: readonly T[]): T[] {
  // The service answers in time order already; a journal in order needs only the check.
  for (let i = 1; i < trades.length; i++) {
    if (compareFold(trades[i - 1]!, trades[i]!) > 0) return [...trades].sort(compareFold);
  }
  return [...trades];
}

function compareFold(a: Pick<Trade, 'traded_at' | 'side'>, b: Pick<Trade, 'traded_at' | 'side'>): number {
  if (a.traded_at !== b.traded_at) return a.traded_at < b.traded_at ? -1 : 1;
  return Number(a.side === 'sell') - Number(b.side === 'sell');
}

/** The running holding of one instrument while trades are applied. */
export interface Holding {
  quantity: number;
  avgPrice: number;
}

/**
 * Applies one trade to a holding. A sell of more than is held is skipped (false): the journal can hold
 * one, as the assistant records trades from chat, and it must not drive a holding below zero.
 */
export function applyTrade(holding: Holding, trade: Pick<Trade, 'side' | 'quantity' | 'price' | 'fee'>): boolean {
  if (trade.side === 'sell') {
    if (trade.quantity > holding.quantity + SELL_TOLERANCE) return false;
    holding.quantity = round8(holding.quantity - trade.quantity);
    if (holding.quantity === 0) holding.avgPrice = 0;
    return true;
  }
  const quantity = round8(holding.quantity + trade.quantity);
  const paid = holding.quantity * holding.avgPrice + trade.quantity * trade.price + trade.fee;
  holding.avgPrice = quantity === 0 ? 0 : round8(paid / quantity);
  holding.quantity = quantity;
  return true;
}

/** One position per instrument that has trades, in the order of each instrument's first trade. */
export function computePositions(trades: readonly Trade[]): Position[] {
  const holdings = new Map<string, Holding>();
  for (const trade of foldOrder(trades)) {
    let holding = holdings.get(trade.instrument_id);
    if (!holding) {
      holding = { quantity: 0, avgPrice: 0 };
      holdings.set(trade.instrument_id, holding);
    }
    applyTrade(holding, trade);
  }
  return [...holdings].map(([instrumentId, { quantity, avgPrice }]) => ({
    instrumentId,
    quantity,
    avgPrice,
    costBasis: round8(quantity * avgPrice),
  }));
}

export interface PositionValue {
  marketValue: number | null;
  unrealizedPnl: number | null;
  returnPct: number | null;
}

/** The position at a price, in the instrument's own currency. */
export function valuePosition(position: Position, price: number | null): PositionValue {
  if (price === null || position.quantity === 0) return { marketValue: null, unrealizedPnl: null, returnPct: null };
  const marketValue = position.quantity * price;
  const unrealizedPnl = marketValue - position.costBasis;
  const returnPct = position.costBasis === 0 ? null : (unrealizedPnl / position.costBasis) * 100;
  return { marketValue, unrealizedPnl, returnPct };
}

function toWon(value: number | null, currency: string, fxRate: number | null): number | null {
  if (value === null) return null;
  if (currency === 'KRW') return value;
  return fxRate === null ? null : value * fxRate;
}

/**
 * The holdings valued in won, largest first, with totals over the rows whose value and cost are both
 * known in won. A dollar holding's cost is converted at today's rate, not the rate of its purchase.
 */
export function valuePortfolio(
  trades: readonly Trade[],
  instruments: ReadonlyMap<string, Instrument>,
  quotes: Readonly<Record<string, Quote>>,
  fxRate: number | null,
): PortfolioValuation {
  const rows: HoldingRow[] = [];
  for (const position of computePositions(trades)) {
    const instrument = instruments.get(position.instrumentId);
    if (!instrument || position.quantity === 0) continue;
    const quote = Object.hasOwn(quotes, position.instrumentId) ? quotes[position.instrumentId] : undefined;
    const price = quote ? quote.price : null;
    const value = valuePosition(position, price);
    rows.push({
      instrument,
      quantity: position.quantity,
      avgPrice: position.avgPrice,
      price,
      todayPct: quote ? quote.changePct : null,
      marketValueKrw: toWon(value.marketValue, instrument.currency, fxRate),
      costKrw: toWon(position.costBasis, instrument.currency, fxRate),
      returnPct: value.returnPct,
    });
  }
  // Array sort is stable, so equal rows keep the positions' order.
  rows.sort((a, b) => (b.marketValueKrw ?? -1) - (a.marketValueKrw ?? -1));

  let counted = 0;
  let value = 0;
  let cost = 0;
  for (const row of rows) {
    if (row.marketValueKrw === null || row.costKrw === null) continue;
    counted += 1;
    value += row.marketValueKrw;
    cost += row.costKrw;
  }
  const totalValueKrw = counted > 0 ? value : null;
  const totalCostKrw = counted > 0 ? cost : null;
  const totalPnlKrw = counted > 0 ? value - cost : null;
  return {
    rows,
    totalValueKrw,
    totalCostKrw,
    totalPnlKrw,
    totalReturnPct: totalPnlKrw !== null && totalCostKrw ? (totalPnlKrw / totalCostKrw) * 100 : null,
    partial: counted < rows.length,
    fxRate,
  };
}
