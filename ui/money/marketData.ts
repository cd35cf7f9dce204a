// The service calls of a holding's detail: its daily candles (with the one sync that fills an empty
// history), its news, and the recent news counts of the holdings table. Failures are raised as an
// Error whose message is the sentence of the failure; the screens swallow them where the rules say so.
// None of these is ever repeated on a timer: data moves only when the user opens or reloads something.
// As in investData.ts, the service client comes last and is left out by the screens.

import type { SupabaseClient } from '@supabase/supabase-js';
import { supabase } from '../foundation/service';
import { failWith } from '../foundation/serviceErrors';
import type { Candle } from './indicators';
import { isObject, numberOf, rowsOf, settle, wireId } from './investData';

export const CANDLE_DAYS = 800;
export const CANDLE_ROWS = 1000;
export const NEWS_DAYS = 7;
export const NEWS_LIMIT = 30;
export const NEWS_COUNT_HOURS = 24;

const DAY_KEY = /^\d{4}-\d{2}-\d{2}$/;
const NEWS_COLUMNS = 'id, instrument_id, title, summary, source, url, image, published_at, importance, event';

export interface NewsItem {
  id: string;
  instrument_id: string;
  title: string;
  summary: string | null;
  source: string | null;
  url: string;
  image: string | null;
  published_at: string | null;
  importance: string | null;
  event: string | null;
}

export function toCandle(row: unknown): Candle | null {
  if (!isObject(row) || typeof row.date !== 'string' || !DAY_KEY.test(row.date)) return null;
  const open = numberOf(row.open);
  const high = numberOf(row.high);
  const low = numberOf(row.low);
  const close = numberOf(row.close);
  if (open === null || high === null || low === null || close === null) return null;
  return { date: row.date, open, high, low, close, volume: numberOf(row.volume) ?? 0 };
}

const text = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);

export function toNewsItem(row: unknown): NewsItem | null {
  if (!isObject(row)) return null;
  const id = typeof row.id === 'number' || typeof row.id === 'string' ? String(row.id) : null;
  const instrumentId =
    typeof row.instrument_id === 'number' || typeof row.instrument_id === 'string' ? String(row.instrument_id) : null;
  const title = text(row.title);
  const url = text(row.url);
  if (id === null || instrumentId === null || title === null || url === null) return null;
  const published = text(row.published_at);
  return {
    id,
    instrument_id: instrumentId,
    title,
    summary: text(row.summary),
    source: text(row.source),
    url,
    image: text(row.image),
    published_at: published !== null && !Number.isNaN(Date.parse(published)) ? published : null,
    importance: text(row.importance),
    event: text(row.event),
  };
}

/** The UTC date `days` days before now: the first day of price history asked for. */
export function cutoffDay(days: number, now: Date = new Date()): string {
  return new Date(now.getTime() - days * 86_400_000).toISOString().slice(0, 10);
}

/** The instrument's daily candles of the last `days` days, oldest first (1,000 at most). */
export async function loadCandles(
  instrumentId: string,
  days = CANDLE_DAYS,
  now: Date = new Date(),
  client: SupabaseClient = supabase,
): Promise<Candle[]> {
  const { data, error } = await settle(
    client
      .from('candles_daily')
      .select('date, open, high, low, close, volume')
      .eq('instrument_id', wireId(instrumentId))
      .gte('date', cutoffDay(days, now))
      .order('date', { ascending: true })
      .limit(CANDLE_ROWS),
  );
  if (error) failWith('차트를 불러오지 못했어요', error);
  return rowsOf(data, toCandle);
}

export interface BackfillCalls {
  loadCandles(instrumentId: string): Promise<Candle[]>;
  syncInstrument(instrumentId: string): Promise<unknown>;
}

/**
 * The candles of a holding whose panel opens. An instrument without stored history asks the service
 * once to fetch it and reads again. A failed read ends with no candles (and a failed first read asks
 * for no sync: the service is not answering anyway); a failed sync is ignored.
 */
export async function loadCandlesWithBackfill(instrumentId: string, calls: BackfillCalls): Promise<Candle[]> {
  try {
    const first = await calls.loadCandles(instrumentId);
    if (first.length > 0) return first;
  } catch {
    return [];
  }
  await calls.syncInstrument(instrumentId).catch(() => undefined);
  return calls.loadCandles(instrumentId).catch(() => []);
}

/**
 * The instrument's relevant, non-duplicate news first seen in the last `days` days, newest
 * publication first and undated items last.
 */
export async function loadNews(
  instrumentId: string,
  days = NEWS_DAYS,
  limit = NEWS_LIMIT,
  now: Date = new Date(),
  client: SupabaseClient = supabase,
): Promise<NewsItem[]> {
  const { data, error } = await settle(
    client
      .from('news_items')
      .select(NEWS_COLUMNS)
      .eq('instrument_id', wireId(instrumentId))
      .eq('relevant', true)
      .eq('duplicate', false)
      .gte('first_seen_at', new Date(now.getTime() - days * 86_400_000).toISOString())
      .order('published_at', { ascending: false, nullsFirst: false })
      .limit(limit),
  );
  if (error) failWith('소식을 불러오지 못했어요', error);
  return rowsOf(data, toNewsItem);
}

/** How many relevant, non-duplicate items each instrument got in the last `hours` hours. */
export async function countRecentNews(
  instrumentIds: readonly string[],
  hours = NEWS_COUNT_HOURS,
  now: Date = new Date(),
  client: SupabaseClient = supabase,
): Promise<Map<string, number>> {
  const counts = new Map<string, number>();
  if (instrumentIds.length === 0) return counts;
  const { data, error } = await settle(
    client
      .from('news_items')
      .select('instrument_id')
      .in('instrument_id', instrumentIds.map(wireId))
      .eq('relevant', true)
      .eq('duplicate', false)
      .gte('first_seen_at', new Date(now.getTime() - hours * 3_600_000).toISOString()),
  );
  if (error) failWith('소식 수를 불러오지 못했어요', error);
  if (Array.isArray(data)) {
    for (const row of data) {
      if (!isObject(row)) continue;
      const id = row.instrument_id;
      if (typeof id !== 'number' && typeof id !== 'string') continue;
      counts.set(String(id), (counts.get(String(id)) ?? 0) + 1);
    }
  }
  return counts;
}
