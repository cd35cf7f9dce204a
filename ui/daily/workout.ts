// The workout card's week: training volume per day from the finished sessions and their sets, and
// what the card says about it. Pure functions only; the reads live in dailyData.ts.

import { addDays, dayKeyOf, type DayKey } from '../foundation/days';
import type { BarDay } from './bars';
import { WEEK_DAYS, windowDays } from './diet';
import { roundTo, wholeText } from './numbers';

/** A `workout_sessions` row; `finished_at` is null while the session runs. */
export interface SessionRow {
  id: string;
  started_at: string;
  finished_at: string | null;
}

/** A `workout_sets` row once its numbers are read (0 where a number is unreadable). */
export interface SetRow {
  session_id: string;
  exercise_id: string | null;
  weight_kg: number;
  reps: number;
  is_warmup: boolean | null;
  done: boolean | null;
  set_no: number;
}

export interface SessionSummary {
  sets: number;
  /** Kilograms lifted (weight × reps), one decimal. */
  volumeKg: number;
}

export interface WorkoutDay {
  date: DayKey;
  volumeKg: number;
  sessions: number;
}

export interface WorkoutWeek {
  days: WorkoutDay[];
  sessions: number;
  volumeKg: number;
}

/**
 * The first instant read: midnight UTC of the day seven days before today, one day further back than
 * the window, so the first day's sessions are read whatever the device's zone (the day of a session
 * is taken in that zone, which may lie up to a day either side of UTC).
 */
export function workoutReadStart(today: DayKey, days: number = WEEK_DAYS): string {
  return `${addDays(today, -days)}T00:00:00.000Z`;
}

/**
 * One session's sets and volume: only sets done and not warm-ups, in set order, each exercise keeping
 * its own running volume rounded to one decimal after every set, as the phone app shows it.
 */
export function summarizeSession(sets: readonly SetRow[]): SessionSummary {
  const kept = sets.filter((set) => set.done === true && set.is_warmup === false).sort((a, b) => a.set_no - b.set_no);
  const byExercise = new Map<string | null, number>();
  for (const set of kept) {
    const running = byExercise.get(set.exercise_id) ?? 0;
    byExercise.set(set.exercise_id, roundTo(running + set.weight_kg * set.reps, 1));
  }
  let volume = 0;
  for (const exerciseVolume of byExercise.values()) volume += exerciseVolume;
  return { sets: kept.length, volumeKg: roundTo(volume, 1) };
}

/**
 * The window's days with their volume (whole kilograms) and number of sessions. Running sessions,
 * sessions outside the window (by their start's day in `zone`) and sessions with no counted set add
 * nothing.
 */
export function workoutWeekOf(
  sessions: readonly SessionRow[],
  sets: readonly SetRow[],
  today: DayKey,
  zone: string,
  days: number = WEEK_DAYS,
): WorkoutWeek {
  const window = windowDays(today, days);
  const totals = new Map(window.map((date) => [date, { volume: 0, sessions: 0 }]));
  const setsOf = new Map<string, SetRow[]>();
  for (const set of sets) {
    const list = setsOf.get(set.session_id);
    if (list) list.push(set);
    else setsOf.set(set.session_id, [set]);
  }
  for (const session of sessions) {
    if (session.finished_at === null) continue;
    const total = totals.get(dayOf(session.started_at, zone) ?? '');
    if (!total) continue;
    const summary = summarizeSession(setsOf.get(session.id) ?? []);
    if (summary.sets === 0) continue;
    total.volume += summary.volumeKg;
    total.sessions += 1;
  }
  const weekDays = window.map((date) => {
    const total = totals.get(date) ?? { volume: 0, sessions: 0 };
    return { date, volumeKg: Math.round(roundTo(total.volume, 1)), sessions: total.sessions };
  });
  return {
    days: weekDays,
    sessions: weekDays.reduce((sum, day) => sum + day.sessions, 0),
    volumeKg: weekDays.reduce((sum, day) => sum + day.volumeKg, 0),
  };
}

// A start time that is no instant cannot be placed on a day; such a session is left out.
function dayOf(instant: string, zone: string): DayKey | null {
  try {
    return dayKeyOf(instant, zone);
  } catch {
    return null;
  }
}

export interface WorkoutCardModel {
  meta: string;
  chart: { days: BarDay[]; largest: number; sum: string } | null;
}

export const WORKOUT_EMPTY = '이번 주는 아직 쉬는 중. 세트를 기록하면 볼륨이 쌓여';

export function workoutCardOf(week: WorkoutWeek): WorkoutCardModel {
  const meta = `${wholeText(week.sessions)}번`;
  if (week.sessions === 0) return { meta, chart: null };
  const bars: BarDay[] = week.days.map((day) =>
    day.sessions > 0
      ? { date: day.date, value: day.volumeKg, tooltip: `${day.date} 볼륨 ${wholeText(day.volumeKg)}kg` }
      : { date: day.date, value: null, tooltip: `${day.date} 쉼` },
  );
  const largest = Math.max(...week.days.map((day) => day.volumeKg));
  return { meta, chart: { days: bars, largest, sum: `총 볼륨 ${wholeText(week.volumeKg)}kg (무게 × 반복)` } };
}
