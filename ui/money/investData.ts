// Every service call of the trade journal: the trades with their instruments, adding and deleting a
// trade, the instrument search, and the two market functions (quotes, and the sync that fetches one
// instrument's market data). Failures are raised as an Error whose message is the sentence to show.
// The service limits trades to the signed-in user's rows, so reads carry no user filter.

import { FunctionsHttpError, type SupabaseClient } from '@supabase/supabase-js';
import { supabase } from '../foundation/service';
import { errorSentence, failWith } from '../foundation/serviceErrors';
import {
  EMPTY_QUOTES,
  SAMPLE_KINDS,
  type Instrument,
  type Quote,
  type QuoteSet,
  type SampleKind,
  type SampleParts,
  type Trade,
} from './portfolio';
import { reasonToStore, type NewTrade } from './tradeRules';

export const INSTRUMENT_COLUMNS = 'id, kind, symbol, name, name_ko, news_keywords, currency';
const TRADE_COLUMNS = `id, instrument_id, side, quantity, price, fee, traded_at, reason, instruments(${INSTRUMENT_COLUMNS})`;
export const SEARCH_LIMIT = 20;

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A number, or digits as text (the service may send numeric columns either way), else null. */
export function numberOf(value: unknown): number | null {
  const number = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  return typeof number === 'number' && Number.isFinite(number) ? number : null;
}

function idOf(value: unknown): string | null {
  if (typeof value === 'string' && value !== '') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return null;
}

/** Ids travel as text on the screens; the service's instrument ids are numbers and go back as numbers. */
export function wireId(id: string): string | number {
  return /^\d{1,15}$/.test(id) ? Number(id) : id;
}

/** An `instruments` row as the screens use it, or null when it lacks what they need. */
export function toInstrument(row: unknown): Instrument | null {
  if (!isObject(row)) return null;
  const id = idOf(row.id);
  const { kind, symbol, name, name_ko, currency } = row;
  if (id === null || typeof kind !== 'string' || typeof symbol !== 'string' || typeof name !== 'string') return null;
  const keywords = Array.isArray(row.news_keywords) ? row.news_keywords.filter((word) => typeof word === 'string') : [];
  return {
    id,
    kind,
    symbol,
    name,
    name_ko: typeof name_ko === 'string' && name_ko !== '' ? name_ko : null,
    news_keywords: keywords,
    currency: typeof currency === 'string' ? currency : 'KRW',
  };
}

/**
 * A `trades` row, or null when it cannot be folded. `traded_at` is written in one form (ISO 8601 in
 * UTC, milliseconds) whatever form the service answered in, because the fold orders trades by its text.
 */
export function toTrade(row: unknown): Trade | null {
  if (!isObject(row)) return null;
  const id = idOf(row.id);
  const instrumentId = idOf(row.instrument_id);
  const quantity = numberOf(row.quantity);
  const price = numberOf(row.price);
  const side = row.side;
  const time = typeof row.traded_at === 'string' ? Date.parse(row.traded_at) : Number.NaN;
  if (id === null || instrumentId === null || quantity === null || price === null) return null;
  if (side !== 'initial' && side !== 'buy' && side !== 'sell') return null;
  if (Number.isNaN(time)) return null;
  return {
    id,
    instrument_id: instrumentId,
    side,
    quantity,
    price,
    fee: numberOf(row.fee) ?? 0,
    traded_at: new Date(time).toISOString(),
    reason: typeof row.reason === 'string' ? row.reason : null,
  };
}

export function rowsOf<T>(data: unknown, convert: (row: unknown) => T | null): T[] {
  if (!Array.isArray(data)) return [];
  const out: T[] = [];
  for (const row of data) {
    const value = convert(row);
    if (value !== null) out.push(value);
  }
  return out;
}

// A failed query normally answers with an error, but a broken connection can also reject; both end up
// as the same kind of failure here.
export async function settle<T>(query: PromiseLike<{ data: T; error: unknown }>): Promise<{ data: T | null; error: unknown }> {
  try {
    return await query;
  } catch (error) {
    return { data: null, error: error ?? {} };
  }
}

export interface TradeJournal {
  /** Oldest first. */
  trades: Trade[];
  /** Every instrument that occurs in the trades, by id. */
  instruments: Map<string, Instrument>;
}

// Every call takes the service client last; the screens leave it out and use the one client of the
// hosted service, tests hand in a client signed in to a service of their own.

export async function loadTrades(client: SupabaseClient = supabase): Promise<TradeJournal> {
  const { data, error } = await settle(
    client.from('trades').select(TRADE_COLUMNS).order('traded_at', { ascending: true }),
  );
  if (error) failWith('매매 기록을 불러오지 못했어요', error);
  const instruments = new Map<string, Instrument>();
  const trades = rowsOf(data, (row) => {
    const trade = toTrade(row);
    if (trade && isObject(row)) {
      const instrument = toInstrument(row.instruments);
      if (instrument) instruments.set(instrument.id, instrument);
    }
    return trade;
  });
  return { trades, instruments };
}

export async function deleteTrade(id: string, client: SupabaseClient = supabase): Promise<void> {
  const { error } = await settle(client.from('trades').delete().eq('id', id));
  if (error) failWith('지우지 못했어요', error);
}

export async function addTrade(trade: NewTrade, client: SupabaseClient = supabase): Promise<void> {
  const { error } = await settle(
    client.from('trades').insert({
      instrument_id: wireId(trade.instrument_id),
      side: trade.side,
      quantity: trade.quantity,
      price: trade.price,
      fee: trade.fee ?? 0,
      traded_at: trade.traded_at ?? new Date().toISOString(),
      reason: reasonToStore(trade.reason),
    }),
  );
  if (error) failWith('기록하지 못했어요', error);
}

/** Instruments matching the text; a blank text finds nothing without asking. */
export async function searchInstruments(text: string, client: SupabaseClient = supabase): Promise<Instrument[]> {
  const q = text.trim();
  if (q === '') return [];
  const { data, error } = await settle(client.rpc('search_instruments', { q, lim: SEARCH_LIMIT }));
  if (error) failWith('종목을 찾지 못했어요', error);
  return rowsOf(data, toInstrument);
}

/**
 * The message of a server function's refusal. The client reports any refusal as "non-2xx status";
 * the function's own Korean sentence is in the body's `error` (or `message`).
 */
async function functionFailure(error: unknown): Promise<unknown> {
  // The answer is read by its shape: a Response of another realm (a test's fetch) is one too.
  const answer: unknown = error instanceof FunctionsHttpError ? error.context : null;
  if (isObject(answer) && typeof answer.json === 'function') {
    try {
      const body: unknown = await (answer as unknown as Response).json();
      if (isObject(body)) {
        const message = typeof body.error === 'string' && body.error !== '' ? body.error : body.message;
        if (typeof message === 'string' && message !== '') return { message };
      }
    } catch {
      // A body that is not JSON says nothing more than the status did.
    }
  }
  return error;
}

async function callFunction(
  client: SupabaseClient,
  name: string,
  options: { method: 'GET' | 'POST'; body?: object },
): Promise<unknown> {
  let answer: { data: unknown; error: unknown };
  try {
    answer = await client.functions.invoke(name, options);
  } catch (error) {
    answer = { data: null, error: error ?? {} };
  }
  if (answer.error) throw await functionFailure(answer.error);
  return answer.data;
}

/**
 * Whether the quotes answer says its figures are made up. The service marks a sample with `sample`, or
 * names it in `source`; real prices must never be confused with generated ones on screen.
 */
function isSample(answer: Record<string, unknown>): boolean {
  if (answer.sample === true) return true;
  return typeof answer.source === 'string' && answer.source.includes('샘플');
}

/**
 * Which instruments' candles and news are made up: the service lists the generated parts per
 * instrument. An answer that only says it is a sample, without the list, is taken as all made up.
 */
function samplePartsOf(answer: Record<string, unknown>, quotes: Record<string, Quote>): Record<string, SampleParts> {
  const samples: Record<string, SampleParts> = {};
  if (isObject(answer.samples)) {
    for (const [id, parts] of Object.entries(answer.samples)) {
      if (!Array.isArray(parts)) continue;
      const part = { candles: parts.includes('candles'), news: parts.includes('news') };
      if (part.candles || part.news) samples[id] = part;
    }
  } else if (isSample(answer)) {
    for (const id of Object.keys(quotes)) samples[id] = { candles: true, news: true };
  }
  return samples;
}

/**
 * Which kinds of figures are made up: prices and the rate say so themselves, candles and news (and
 * prices again) in the per-instrument list. An answer that only says it is a sample names them all.
 */
function sampleKindsOf(answer: Record<string, unknown>): SampleKind[] {
  const kinds = new Set<string>();
  if (isObject(answer.quotes)) {
    for (const value of Object.values(answer.quotes)) if (isObject(value) && value.sample === true) kinds.add('price');
  }
  if (isObject(answer.fx) && answer.fx.sample === true) kinds.add('fx');
  if (isObject(answer.samples)) {
    for (const parts of Object.values(answer.samples)) {
      if (Array.isArray(parts)) for (const part of parts) if (typeof part === 'string') kinds.add(part);
    }
  }
  const named = SAMPLE_KINDS.filter((kind) => kinds.has(kind));
  return named.length === 0 && isSample(answer) ? [...SAMPLE_KINDS] : named;
}

/** The quotes answer as the page uses it; parts of the wrong shape are left out. */
export function toQuoteSet(answer: unknown): QuoteSet {
  if (!isObject(answer)) return EMPTY_QUOTES;
  const quotes: Record<string, Quote> = {};
  if (isObject(answer.quotes)) {
    for (const [id, value] of Object.entries(answer.quotes)) {
      if (!isObject(value)) continue;
      const price = numberOf(value.price);
      if (price === null) continue;
      quotes[id] = { price, changePct: numberOf(value.changePct) };
    }
  }
  const rate = isObject(answer.fx) ? numberOf(answer.fx.rate) : null;
  const missing = Array.isArray(answer.missing)
    ? answer.missing.flatMap((item) => (isObject(item) && typeof item.reason === 'string' ? [{ reason: item.reason }] : []))
    : [];
  return {
    quotes,
    fx: rate !== null && rate > 0 ? { rate } : null,
    missing,
    sample: isSample(answer),
    samples: samplePartsOf(answer, quotes),
    sampleKinds: sampleKindsOf(answer),
  };
}

/** The current prices of the instruments in the user's trades, and the dollar rate. */
export async function fetchQuotes(client: SupabaseClient = supabase): Promise<QuoteSet> {
  try {
    return toQuoteSet(await callFunction(client, 'invest-quotes', { method: 'GET' }));
  } catch (error) {
    failWith('현재가를 받아 오지 못했어요', error);
  }
}

/** Asks the service to fetch one instrument's prices and news; the answer is not used. */
export async function syncInstrument(instrumentId: string, client: SupabaseClient = supabase): Promise<unknown> {
  try {
    return await callFunction(client, 'invest-sync', { method: 'POST', body: { instrument_id: wireId(instrumentId) } });
  } catch (error) {
    failWith('시세를 받아 오지 못했어요', error);
  }
}

/** The sentence of a failure, or the page's own words when it carries none. */
export function failureText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message !== '' ? error.message : errorSentence(fallback, error);
}
