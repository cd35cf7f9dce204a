// Every service call of the dashboard's own cards and of the AI cost page. Reads carry no user filter:
// the service answers only the signed-in user's rows. Readers fail with an Error whose message is the
// sentence to show (or, for the cost page, the service's own message).

import { addDays, type DayKey } from '../foundation/days';
import { supabase } from '../foundation/service';
import { failWith, serviceMessage } from '../foundation/serviceErrors';
import { costReadStart, type LlmCallRow } from './cost';
import { dietDaysOf, windowDays, WEEK_DAYS, type DietDay, type DietTotalsRow } from './diet';
import { numberOf } from './numbers';
import type { BriefingRow } from './report';
import { workoutReadStart, workoutWeekOf, type SessionRow, type SetRow, type WorkoutWeek } from './workout';

const DAY_KEY = /^\d{4}-\d{2}-\d{2}$/;
export const COST_ROW_LIMIT = 10_000;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const textOf = (value: unknown): string | null => (typeof value === 'string' ? value : null);
const idOf = (value: unknown): string | null =>
  typeof value === 'string' || (typeof value === 'number' && Number.isFinite(value)) ? String(value) : null;

function rowsOf<T>(data: unknown, convert: (row: Record<string, unknown>) => T | null): T[] {
  if (!Array.isArray(data)) return [];
  const out: T[] = [];
  for (const row of data) {
    const value = isObject(row) ? convert(row) : null;
    if (value !== null) out.push(value);
  }
  return out;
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

// ——— Daily report ———

export function toBriefingRow(row: Record<string, unknown>): BriefingRow | null {
  const id = idOf(row.id);
  const date = textOf(row.date);
  if (id === null || date === null || !DAY_KEY.test(date)) return null;
  return {
    id,
    date,
    // A row without text is still the newest report; it just has nothing to say.
    text: textOf(row.text) ?? '',
    status: textOf(row.status),
    send_result: textOf(row.send_result),
    facts: row.facts,
    created_at: textOf(row.created_at),
  };
}

/** The newest daily report dated yesterday or later that was not skipped, or null when there is none. */
export async function loadDailyReport(today: DayKey): Promise<BriefingRow | null> {
  const { data, error } = await settle(
    supabase
      .from('briefings')
      .select('id, date, text, status, send_result, facts, created_at')
      .eq('kind', 'daily')
      .neq('status', 'skipped')
      .gte('date', addDays(today, -1))
      .order('date', { ascending: false })
      .limit(1),
  );
  if (error) failWith('리포트를 불러오지 못했어요', error);
  return rowsOf(data, toBriefingRow)[0] ?? null;
}

// ——— Diet ———

export function toDietTotalsRow(row: Record<string, unknown>): DietTotalsRow | null {
  const day = textOf(row.day);
  if (day === null || !DAY_KEY.test(day)) return null;
  return { day, kcal: numberOf(row.kcal), protein_g: numberOf(row.protein_g) };
}

/** The seven days ending today, oldest first. */
export async function loadDietWeek(today: DayKey, days: number = WEEK_DAYS): Promise<DietDay[]> {
  const window = windowDays(today, days);
  const { data, error } = await settle(
    supabase
      .from('diet_daily_totals')
      .select('day, kcal, protein_g')
      .gte('day', window[0] ?? today)
      .lte('day', today),
  );
  if (error) failWith('식단 추이를 불러오지 못했어요', error);
  return dietDaysOf(rowsOf(data, toDietTotalsRow), today, days);
}

export interface DietProfile {
  user_id: string | null;
  height_cm: number | null;
  weight_kg: number | null;
  activity: string | null;
  target_kcal: number | null;
  target_carbs_g: number | null;
  target_protein_g: number | null;
  target_fat_g: number | null;
  targets_source: string | null;
  updated_at: string | null;
}

export function toDietProfile(row: Record<string, unknown>): DietProfile {
  return {
    user_id: idOf(row.user_id),
    height_cm: numberOf(row.height_cm),
    weight_kg: numberOf(row.weight_kg),
    activity: textOf(row.activity),
    target_kcal: numberOf(row.target_kcal),
    target_carbs_g: numberOf(row.target_carbs_g),
    target_protein_g: numberOf(row.target_protein_g),
    target_fat_g: numberOf(row.target_fat_g),
    targets_source: textOf(row.targets_source),
    updated_at: textOf(row.updated_at),
  };
}

/** The user's diet settings, or null when there are none. */
export async function loadDietProfile(): Promise<DietProfile | null> {
  const { data, error } = await settle(
    supabase
      .from('diet_profile')
      .select(
        'user_id, height_cm, weight_kg, activity, target_kcal, target_carbs_g, target_protein_g, target_fat_g, targets_source, updated_at',
      )
      .limit(1),
  );
  if (error) failWith('식단 설정을 불러오지 못했어요', error);
  const first: unknown = Array.isArray(data) ? data[0] : null;
  return isObject(first) ? toDietProfile(first) : null;
}

// ——— Workouts ———

export function toSessionRow(row: Record<string, unknown>): SessionRow | null {
  const id = idOf(row.id);
  const started = textOf(row.started_at);
  if (id === null || started === null) return null;
  // An empty text is a session still running, like a null.
  const finished = textOf(row.finished_at);
  return { id, started_at: started, finished_at: finished === '' ? null : finished };
}

export function toSetRow(row: Record<string, unknown>): SetRow | null {
  const session = idOf(row.session_id);
  if (session === null) return null;
  return {
    session_id: session,
    exercise_id: idOf(row.exercise_id),
    weight_kg: numberOf(row.weight_kg) ?? 0,
    reps: numberOf(row.reps) ?? 0,
    is_warmup: typeof row.is_warmup === 'boolean' ? row.is_warmup : null,
    done: typeof row.done === 'boolean' ? row.done : null,
    set_no: numberOf(row.set_no) ?? 0,
  };
}

/** The seven days ending today with their training volume, days taken in `zone` (the device's). */
export async function loadWorkoutWeek(today: DayKey, zone: string, days: number = WEEK_DAYS): Promise<WorkoutWeek> {
  const what = '운동 추이를 불러오지 못했어요';
  const read = await settle(
    supabase.from('workout_sessions').select('id, started_at, finished_at').gte('started_at', workoutReadStart(today, days)),
  );
  if (read.error) failWith(what, read.error);
  const sessions = rowsOf(read.data, toSessionRow);
  let sets: SetRow[] = [];
  if (sessions.length > 0) {
    const setsRead = await settle(
      supabase
        .from('workout_sets')
        .select('session_id, exercise_id, weight_kg, reps, is_warmup, done, set_no')
        .in(
          'session_id',
          sessions.map((session) => session.id),
        ),
    );
    if (setsRead.error) failWith(what, setsRead.error);
    sets = rowsOf(setsRead.data, toSetRow);
  }
  return workoutWeekOf(sessions, sets, today, zone, days);
}

// ——— AI costs ———

export function toLlmCallRow(row: Record<string, unknown>): LlmCallRow | null {
  const created = textOf(row.created_at);
  if (created === null) return null;
  return {
    created_at: created,
    provider: textOf(row.provider),
    model: textOf(row.model),
    feature: textOf(row.feature),
    client: textOf(row.client),
    eval_name: textOf(row.eval_name),
    cost_usd: row.cost_usd,
    status: textOf(row.status),
  };
}

/**
 * The model calls of this and last month (and the day before), newest first, at most 10,000. A
 * failure carries the service's own message, or the page's words when it has none.
 */
export async function loadLlmCalls(today: DayKey): Promise<LlmCallRow[]> {
  const { data, error } = await settle(
    supabase
      .from('llm_calls')
      .select('created_at, provider, model, feature, client, eval_name, cost_usd, status')
      .gte('created_at', costReadStart(today))
      .order('created_at', { ascending: false })
      .limit(COST_ROW_LIMIT),
  );
  if (error) throw new Error(serviceMessage(error) ?? '불러오지 못했어요');
  return rowsOf(data, toLlmCallRow);
}
