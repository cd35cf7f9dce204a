// The investment benchmark page. The runner opens it in Chromium and calls the measurements below; each
// returns plain numbers for the runner to print.

import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { writeTokens } from '../../foundation/tokens';
import '../../foundation/global.css';
import '../../foundation/controls.css';
import { InvestScreen, type InvestCalls } from '../InvestPage';
import type { TradeJournal } from '../investData';
import { computePositions, valuePortfolio, type Instrument, type Quote, type QuoteSet, type Trade } from '../portfolio';
import { reviewMonth, tradeMonths } from '../review';

const INSTRUMENTS = 50;
const START = Date.UTC(2023, 0, 2);
const DAY_MS = 86_400_000;
const REASONS = ['실적 기대', null, '조정 와서', '급등해서 익절', null, '적립식', '뉴스 보고'];

function instrumentsOf(count: number): Instrument[] {
  return Array.from({ length: count }, (_, i) => ({
    id: String(i < count / 2 ? i + 1 : 100 + i),
    kind: i < count / 2 ? 'crypto' : 'us_stock',
    symbol: `SYM${i}`,
    name: `Instrument ${i}`,
    name_ko: i % 3 === 0 ? null : `종목 ${i}`,
    news_keywords: [],
    currency: i < count / 2 ? 'KRW' : 'USD',
  }));
}

/**
 * A journal over two years: each instrument starts with a holding, then buys and sells in turn, the
 * sells smaller than the buys (and now and then one larger than what is held, which the fold skips).
 */
function journalOf(count: number, instruments: Instrument[]): Trade[] {
  const trades: Trade[] = [];
  for (let i = 0; i < count; i++) {
    const instrument = instruments[i % instruments.length]!;
    const dollar = instrument.currency === 'USD';
    const round = Math.floor(i / instruments.length);
    const side = round === 0 ? 'initial' : round % 3 === 2 ? 'sell' : 'buy';
    const base = dollar ? 150 : 1_000_000;
    trades.push({
      id: `t${i}`,
      instrument_id: instrument.id,
      side,
      quantity: side === 'sell' ? (i % 97 === 0 ? 10_000 : 1.5) : 2 + (i % 5),
      price: base * (1 + ((i * 7_919) % 200) / 1000),
      fee: i % 4 === 0 ? 0 : base / 1000,
      traded_at: new Date(START + Math.floor((i * 730 * DAY_MS) / count) + (i % 24) * 3_600_000).toISOString(),
      reason: REASONS[i % REASONS.length] ?? null,
    });
  }
  return trades;
}

function quotesOf(instruments: Instrument[]): Record<string, Quote> {
  const quotes: Record<string, Quote> = {};
  instruments.forEach((instrument, i) => {
    if (i % 10 === 9) return;
    quotes[instrument.id] = { price: (instrument.currency === 'USD' ? 160 : 1_100_000) * (1 + i / 100), changePct: (i % 7) - 3 };
  });
  return quotes;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? NaN;
}

/** The least any fold must do: one pass adding each instrument's quantity up. */
function floorPass(trades: readonly Trade[]): number {
  const held = new Map<string, number>();
  for (const trade of trades) {
    held.set(trade.instrument_id, (held.get(trade.instrument_id) ?? 0) + (trade.side === 'sell' ? -trade.quantity : trade.quantity));
  }
  return held.size;
}

/** The fold, the valuation in won and the review of the newest month, beside the bare pass. */
function rules(count: number, runs: number) {
  const instruments = instrumentsOf(INSTRUMENTS);
  const map = new Map(instruments.map((instrument) => [instrument.id, instrument]));
  // The service answers oldest first.
  const trades = journalOf(count, instruments);
  const quotes = quotesOf(instruments);
  const prices = new Map(Object.entries(quotes).map(([id, quote]) => [id, quote.price]));
  const month = tradeMonths(trades)[0]!;

  const parts = { fold: [] as number[], valuation: [] as number[], review: [] as number[], all: [] as number[], floor: [] as number[] };
  let sink = 0;
  for (let run = -3; run < runs; run++) {
    let started = performance.now();
    sink += computePositions(trades).length;
    const fold = performance.now() - started;
    started = performance.now();
    sink += valuePortfolio(trades, map, quotes, 1_400).rows.length;
    const valuation = performance.now() - started;
    started = performance.now();
    sink += reviewMonth(trades, month, prices).trades.length;
    const review = performance.now() - started;
    started = performance.now();
    sink += floorPass(trades);
    const floor = performance.now() - started;
    if (run < 0) continue;
    parts.fold.push(fold);
    parts.valuation.push(valuation);
    parts.review.push(review);
    parts.all.push(valuation + review);
    parts.floor.push(floor);
  }
  return {
    foldMs: median(parts.fold),
    valuationMs: median(parts.valuation),
    reviewMs: median(parts.review),
    pageMs: median(parts.all),
    floorMs: median(parts.floor),
    month,
    sink,
  };
}

const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));
const afterPaint = () =>
  new Promise<number>((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()))));

function callsFor(journal: () => Promise<TradeJournal>, quotes: () => Promise<QuoteSet>): InvestCalls {
  return {
    loadTrades: journal,
    fetchQuotes: quotes,
    deleteTrade: async () => {},
    addTrade: async () => {},
    searchInstruments: async () => [],
    syncInstrument: async () => null,
  };
}

/**
 * The page waiting for its journal, then the quotes arriving (the last answer of a load): the time
 * from that answer to the page's DOM committed and laid out, and to the frame after it. The valuation
 * and review computed on the way are part of it.
 */
async function renderJournal(count: number, runs: number) {
  const instruments = instrumentsOf(INSTRUMENTS);
  const journal: TradeJournal = { trades: journalOf(count, instruments), instruments: new Map(instruments.map((i) => [i.id, i])) };
  const quoteSet: QuoteSet = { quotes: quotesOf(instruments), fx: { rate: 1_400 }, missing: [], sample: false };
  const laidOut: number[] = [];
  const frames: number[] = [];
  for (let run = -1; run < runs; run++) {
    const container = document.createElement('div');
    document.getElementById('root')?.append(container);
    let arrive: (quotes: QuoteSet) => void = () => {};
    const root = createRoot(container);
    const calls = callsFor(
      async () => journal,
      () => new Promise((resolve) => (arrive = resolve)),
    );
    flushSync(() => root.render(<InvestScreen calls={calls} />));
    await nextFrame();
    await nextFrame();

    const drawn = new Promise<number>((resolve) => {
      const observer = new MutationObserver(() => {
        if (!container.querySelector('.review__list')) return;
        observer.disconnect();
        void container.offsetHeight;
        resolve(performance.now());
      });
      observer.observe(container, { childList: true, subtree: true });
    });
    const started = performance.now();
    arrive(quoteSet);
    const laidOutAt = await drawn;
    const frameAt = await afterPaint();
    if (run >= 0) {
      laidOut.push(laidOutAt - started);
      frames.push(frameAt - started);
    }
    root.unmount();
    container.remove();
    await nextFrame();
  }
  return { laidOutMs: median(laidOut), laidOutMaxMs: Math.max(...laidOut), frameMs: median(frames) };
}

/** Leaves the page drawn with a journal of `count` trades, to look at. */
function show(count: number) {
  const instruments = instrumentsOf(INSTRUMENTS);
  const journal: TradeJournal = { trades: journalOf(count, instruments), instruments: new Map(instruments.map((i) => [i.id, i])) };
  const quoteSet: QuoteSet = { quotes: quotesOf(instruments), fx: { rate: 1_400 }, missing: [], sample: true };
  createRoot(document.getElementById('root')!).render(
    <InvestScreen calls={callsFor(async () => journal, async () => quoteSet)} />,
  );
}

declare global {
  interface Window {
    investBench: { rules: typeof rules; renderJournal: typeof renderJournal; show: typeof show };
  }
}

writeTokens(document.documentElement);
window.investBench = { rules, renderJournal, show };
