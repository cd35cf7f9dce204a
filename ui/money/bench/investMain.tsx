// The investment benchmark page. The runner opens it in Chromium and calls the measurements below; each
// returns plain numbers for the runner to print.

import { createRoot } from 'react-dom/client';
import { afterPaint, median, nextFrame, timeUntilDrawn } from '../../foundation/bench/timing';
import { writeTokens } from '../../foundation/tokens';
import 'virtual:pretendard.css';
import '../../foundation/global.css';
import '../../foundation/controls.css';
import { ChartCard } from '../ChartCard';
import { chartDataOf } from '../chartData';
import { INTERVAL_ORDER, type Candle } from '../indicators';
import { InvestScreen, type InvestCalls } from '../InvestPage';
import { buildPriceChart } from '../priceChart';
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

function callsFor(journal: () => Promise<TradeJournal>, quotes: () => Promise<QuoteSet>): InvestCalls {
  return {
    loadTrades: journal,
    fetchQuotes: quotes,
    countRecentNews: async () => new Map(),
    loadCandles: async () => [],
    loadNews: async () => [],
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
function renderJournal(count: number, runs: number) {
  const instruments = instrumentsOf(INSTRUMENTS);
  const journal: TradeJournal = { trades: journalOf(count, instruments), instruments: new Map(instruments.map((i) => [i.id, i])) };
  const quoteSet: QuoteSet = { quotes: quotesOf(instruments), fx: { rate: 1_400 }, missing: [], sample: false, samples: {}, sampleKinds: [] };
  return timeUntilDrawn(
    runs,
    () => {
      let arrive: (quotes: QuoteSet) => void = () => {};
      const calls = callsFor(
        async () => journal,
        () => new Promise((resolve) => (arrive = resolve)),
      );
      return { element: <InvestScreen calls={calls} />, release: () => arrive(quoteSet) };
    },
    (container) => container.querySelector('.review__list') !== null,
  );
}

/** Daily candles wandering around a won price, one per day back from 2025-03-14. */
function candlesOf(count: number): Candle[] {
  const candles: Candle[] = [];
  let close = 5_000_000;
  const last = Date.UTC(2025, 2, 14);
  for (let i = 0; i < count; i++) {
    const open = close;
    close = Math.max(1_000, open * (1 + Math.sin(i / 11) * 0.02 + (((i * 7_919) % 100) - 50) / 2_500));
    candles.push({
      date: new Date(last - (count - 1 - i) * DAY_MS).toISOString().slice(0, 10),
      open,
      high: Math.max(open, close) * 1.01,
      low: Math.min(open, close) * 0.99,
      close,
      volume: 1_000 + (i % 300),
    });
  }
  return candles;
}

/** The floor for the series: one pass adding the closes up. */
function closesPass(candles: readonly Candle[]): number {
  let sum = 0;
  for (const candle of candles) sum += candle.close;
  return sum;
}

/** Aggregation and every series of each interval, from 800 daily candles. */
function series(count: number, runs: number) {
  const candles = candlesOf(count);
  const result: Record<string, number> = {};
  let sink = 0;
  for (const interval of INTERVAL_ORDER) {
    const times: number[] = [];
    for (let run = -5; run < runs; run++) {
      const started = performance.now();
      sink += chartDataOf(candles, interval).bars.length;
      if (run >= 0) times.push(performance.now() - started);
    }
    result[interval] = median(times);
  }
  const floor: number[] = [];
  for (let run = -5; run < runs; run++) {
    const started = performance.now();
    sink += closesPass(candles);
    if (run >= 0) floor.push(performance.now() - started);
  }
  return { dayMs: result.day!, weekMs: result.week!, monthMs: result.month!, floorMs: median(floor), sink };
}

/** Building the widget with 800 daily bars in a card-sized box: the call, and the first frame drawn. */
async function buildChart(count: number, runs: number) {
  const data = chartDataOf(candlesOf(count), 'day');
  const built: number[] = [];
  const framed: number[] = [];
  for (let run = -2; run < runs; run++) {
    const box = document.createElement('div');
    box.style.cssText = 'width: 760px; height: 420px; position: relative';
    document.getElementById('root')?.append(box);
    await nextFrame();
    const started = performance.now();
    const widget = buildPriceChart(box, data, 'KRW', () => {});
    const builtAt = performance.now();
    const frameAt = await afterPaint();
    if (run >= 0) {
      built.push(builtAt - started);
      framed.push(frameAt - started);
    }
    widget.remove();
    box.remove();
  }
  return { buildMs: median(built), buildMaxMs: Math.max(...built), frameMs: median(framed) };
}

/**
 * The chart card with 800 daily candles, left on the page for the runner to move the pointer over.
 * Each move is timed from the pointer event to the legend's change; commits are watched for the card
 * itself drawing again.
 */
async function mountChartCard() {
  const candles = candlesOf(800);
  const root = document.getElementById('root')!;
  root.replaceChildren();
  const host = document.createElement('div');
  host.style.cssText = 'width: 800px; padding: 20px';
  root.append(host);
  const stats = { moves: 0, legendChanges: 0, cardRenders: 0, latencies: [] as number[] };
  let movedAt = 0;
  window.addEventListener('mousemove', () => (movedAt = performance.now()), { capture: true });

  // A memo component that drew in a commit has a new fiber there, marked as having done work.
  type Fiber = { elementType: unknown; flags: number; child: Fiber | null; sibling: Fiber | null };
  let lastCard: Fiber | null = null;
  const findCard = (fiber: Fiber | null): Fiber | null => {
    for (let node = fiber; node; node = node.sibling) {
      if (node.elementType === ChartCard) return node;
      const inner = findCard(node.child);
      if (inner) return inner;
    }
    return null;
  };
  window.benchCommit = (fiberRoot: { current: Fiber }) => {
    const card = findCard(fiberRoot.current);
    if (card && card !== lastCard && (card.flags & 1) !== 0) stats.cardRenders += 1;
    lastCard = card;
  };

  createRoot(host).render(
    <ChartCard
      instrument={{ id: '2', kind: 'crypto', symbol: 'ETH', name: 'Ethereum', name_ko: '이더리움', news_keywords: [], currency: 'KRW' }}
      price={5_000_000}
      sample={false}
      calls={{ loadCandles: async () => candles, syncInstrument: async () => null }}
    />,
  );
  const legend = await new Promise<Element>((resolve) => {
    const wait = () => {
      const found = host.querySelector('.chart-legend');
      if (found && host.querySelector('canvas')) resolve(found);
      else requestAnimationFrame(wait);
    };
    wait();
  });
  await nextFrame();
  stats.cardRenders = 0;
  new MutationObserver(() => {
    stats.legendChanges += 1;
    if (movedAt > 0) stats.latencies.push(performance.now() - movedAt);
    movedAt = 0;
  }).observe(legend, { childList: true, subtree: true, characterData: true });
  const chart = host.querySelector('.chart-card__chart')!.getBoundingClientRect();
  window.benchChartStats = stats;
  return { x: chart.x, y: chart.y, width: chart.width, height: chart.height };
}

/** Leaves the page drawn with a journal of `count` trades, to look at. */
function show(count: number) {
  const instruments = instrumentsOf(INSTRUMENTS);
  const journal: TradeJournal = { trades: journalOf(count, instruments), instruments: new Map(instruments.map((i) => [i.id, i])) };
  const quoteSet: QuoteSet = { quotes: quotesOf(instruments), fx: { rate: 1_400 }, missing: [], sample: true, samples: {}, sampleKinds: ['price', 'fx'] };
  createRoot(document.getElementById('root')!).render(
    <InvestScreen calls={callsFor(async () => journal, async () => quoteSet)} />,
  );
}

declare global {
  interface Window {
    investBench: {
      rules: typeof rules;
      renderJournal: typeof renderJournal;
      series: typeof series;
      buildChart: typeof buildChart;
      mountChartCard: typeof mountChartCard;
      show: typeof show;
    };
    benchCommit?: (root: never) => void;
    benchChartStats?: { moves: number; legendChanges: number; cardRenders: number; latencies: number[] };
  }
}

writeTokens(document.documentElement);
window.investBench = { rules, renderJournal, series, buildChart, mountChartCard, show };
