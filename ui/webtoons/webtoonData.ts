// Every service call of the webtoon list. Failures are raised as an Error whose message is the sentence
// the page shows. The service limits every read and write to the signed-in user's rows, so reads carry
// no user filter.

import { supabase } from '../foundation/service';
import { failWith } from '../foundation/serviceErrors';
import {
  isWeekdayKey,
  PLATFORMS,
  STATUSES,
  WEEKDAYS,
  webtoonRow,
  type Platform,
  type Webtoon,
  type WebtoonForm,
  type WebtoonStatus,
} from './webtoons';

const COLUMNS = 'id, title, days, platform, url, status';

// Said when a change found no row to change: the webtoon was removed meanwhile (from chat or another
// window), and the change must not look as if it had been made.
export const GONE = '목록에 없는 웹툰이에요';

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

function oneOf<T extends string>(values: readonly T[], value: unknown): T | null {
  return typeof value === 'string' && (values as readonly string[]).includes(value) ? (value as T) : null;
}

/** A row as it came from the service, or null when it is not a webtoon the page can show. */
export function toWebtoon(row: unknown): Webtoon | null {
  if (!isObject(row)) return null;
  const { id, title, days, url } = row;
  if (typeof id !== 'string' && typeof id !== 'number') return null;
  if (typeof title !== 'string') return null;
  const status = oneOf(STATUSES, row.status);
  if (status === null) return null;
  const known = Array.isArray(days) ? days.filter(isWeekdayKey) : [];
  return {
    id: String(id),
    title,
    // Stored Monday to Sunday; kept that way whatever order an older row has.
    days: WEEKDAYS.filter((day) => known.includes(day)),
    platform: oneOf<Platform>(PLATFORMS, row.platform) ?? 'other',
    url: typeof url === 'string' && url !== '' ? url : null,
    status,
  };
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

/** The user's webtoons ordered by title. */
export async function loadWebtoons(): Promise<Webtoon[]> {
  const { data, error } = await settle(
    supabase.from('webtoons').select(COLUMNS).order('title', { ascending: true }),
  );
  if (error) failWith('웹툰 목록을 불러오지 못했어요', error);
  if (!Array.isArray(data)) return [];
  const list: Webtoon[] = [];
  for (const row of data) {
    const webtoon = toWebtoon(row);
    if (webtoon !== null) list.push(webtoon);
  }
  return list;
}

function rowOf(form: WebtoonForm) {
  const result = webtoonRow(form);
  if (!result.ok) throw new Error(result.message);
  return result.row;
}

function checkTouched(data: unknown, what: string) {
  if (Array.isArray(data) && data.length === 0) failWith(what, GONE);
}

/** Adds a webtoon; a rule the values break fails the add before anything is sent. */
export async function addWebtoon(form: WebtoonForm): Promise<void> {
  const row = rowOf(form);
  const { error } = await settle(supabase.from('webtoons').insert(row));
  if (error) failWith('추가하지 못했어요', error);
}

export async function updateWebtoon(id: string, form: WebtoonForm): Promise<void> {
  const row = rowOf(form);
  const { data, error } = await settle(
    supabase
      .from('webtoons')
      .update({ ...row, updated_at: new Date().toISOString() })
      .eq('id', id)
      .select('id'),
  );
  if (error) failWith('고치지 못했어요', error);
  checkTouched(data, '고치지 못했어요');
}

export async function setWebtoonStatus(id: string, status: WebtoonStatus): Promise<void> {
  const { data, error } = await settle(
    supabase.from('webtoons').update({ status, updated_at: new Date().toISOString() }).eq('id', id).select('id'),
  );
  if (error) failWith('바꾸지 못했어요', error);
  checkTouched(data, '바꾸지 못했어요');
}

export async function deleteWebtoon(id: string): Promise<void> {
  const { error } = await settle(supabase.from('webtoons').delete().eq('id', id));
  if (error) failWith('지우지 못했어요', error);
}
