import { describe, expect, it } from 'vitest';
import { toSessionRow, toSetRow } from './dailyData';
import { summarizeSession, workoutCardOf, workoutReadStart, workoutWeekOf, type SessionRow, type SetRow } from './workout';

const TODAY = '2025-03-10';

function set(change: Partial<SetRow> = {}): SetRow {
  return { session_id: 's1', exercise_id: 'squat', weight_kg: 60, reps: 5, is_warmup: false, done: true, set_no: 1, ...change };
}

function session(id: string, started_at: string, finished: boolean | string = true): SessionRow {
  const finished_at = finished === true ? started_at : finished === false ? null : finished;
  return { id, started_at, finished_at };
}

describe('a session summary', () => {
  it.each<[string, SetRow[], number, number]>([
    ['52.5 kg × 5 twice', [set({ weight_kg: 52.5 }), set({ weight_kg: 52.5, set_no: 2 })], 2, 525],
    ['warm-ups only', [set({ is_warmup: true }), set({ is_warmup: true, set_no: 2 })], 0, 0],
    ['sets not done', [set({ done: false }), set({ done: null, set_no: 2 })], 0, 0],
    ['a warm-up of unknown kind counts nowhere', [set({ is_warmup: null })], 0, 0],
    // 1.15 × 3 is 3.4499… in binary but rounds as the 3.45 it stands for: 3.5, then 6.95 → 7.0, then
    // 10.45 → 10.5, where rounding only the sum of 10.35 would give 10.4.
    [
      'rounded after every set, per exercise',
      [1, 2, 3].map((set_no) => set({ weight_kg: 1.15, reps: 3, set_no })),
      3,
      10.5,
    ],
    [
      'two exercises added up',
      [set({ weight_kg: 32.5, reps: 8 }), set({ exercise_id: 'row', weight_kg: 45, reps: 10, set_no: 2 })],
      2,
      710,
    ],
  ])('%s', (_, sets, count, volume) => {
    expect(summarizeSession(sets)).toEqual({ sets: count, volumeKg: volume });
  });

  it('reads weights and reps given as text', () => {
    const row = toSetRow({ session_id: 5, exercise_id: 'squat', weight_kg: '52.5', reps: '5', is_warmup: false, done: true, set_no: 2 });
    expect(row).toEqual(set({ session_id: '5', weight_kg: 52.5, reps: 5, set_no: 2 }));
    expect(toSetRow({ weight_kg: 10 })).toBeNull();
  });
});

describe('the workout week', () => {
  it('reads from midnight UTC seven days back, a day before the window', () => {
    expect(workoutReadStart(TODAY)).toBe('2025-03-03T00:00:00.000Z');
    expect(workoutReadStart('2025-03-01')).toBe('2025-02-22T00:00:00.000Z');
  });

  it('counts finished sessions with counted sets on their day, volumes whole per day', () => {
    const sessions = [
      session('a', '2025-03-10T01:00:00Z'),
      session('b', '2025-03-10T03:00:00Z'),
      session('running', '2025-03-10T05:00:00Z', false),
      session('empty-finish', '2025-03-09T05:00:00Z', ''),
      session('warmups', '2025-03-08T05:00:00Z'),
      session('no-sets', '2025-03-07T05:00:00Z'),
    ].map((row) => toSessionRow({ ...row }) ?? row);
    const sets = [
      set({ session_id: 'a', weight_kg: 52.5 }),
      set({ session_id: 'a', weight_kg: 52.5, set_no: 2 }),
      set({ session_id: 'b', weight_kg: 20.1, reps: 5 }),
      set({ session_id: 'running', weight_kg: 100 }),
      set({ session_id: 'empty-finish', weight_kg: 100 }),
      set({ session_id: 'warmups', is_warmup: true }),
    ];
    const week = workoutWeekOf(sessions, sets, TODAY, 'Asia/Seoul');
    expect(week.days.map((day) => [day.date, day.sessions, day.volumeKg])).toEqual([
      ['2025-03-04', 0, 0],
      ['2025-03-05', 0, 0],
      ['2025-03-06', 0, 0],
      ['2025-03-07', 0, 0],
      ['2025-03-08', 0, 0],
      ['2025-03-09', 0, 0],
      // 525 + 100.5 = 625.5, rounded to whole kilograms for the day.
      ['2025-03-10', 2, 626],
    ]);
    expect([week.sessions, week.volumeKg]).toEqual([2, 626]);
  });

  it.each([
    // 22:30 on 9 March in Seoul is 13:30 UTC the same day; in Bogotá (UTC−5) it is 03:30 UTC on the 10th.
    ['Asia/Seoul', '2025-03-09T13:30:00Z', '2025-03-09'],
    ['America/Bogota', '2025-03-10T03:30:00Z', '2025-03-09'],
    // Early morning in Seoul is still the day before in UTC.
    ['Asia/Seoul', '2025-03-09T20:00:00Z', '2025-03-10'],
  ])('in %s a session started at %s counts on %s', (zone, startedAt, day) => {
    const week = workoutWeekOf([session('a', startedAt)], [set({ session_id: 'a' })], TODAY, zone);
    expect(week.days.find((entry) => entry.sessions > 0)?.date).toBe(day);
  });

  it('reads the day before the window but does not count it', () => {
    // 3 March 23:00 in Bogotá: after the read's start (3 March 00:00 UTC), before the window (4 March).
    const week = workoutWeekOf([session('a', '2025-03-04T04:00:00Z')], [set({ session_id: 'a' })], TODAY, 'America/Bogota');
    expect(week.sessions).toBe(0);
    const seoul = workoutWeekOf([session('a', '2025-03-04T04:00:00Z')], [set({ session_id: 'a' })], TODAY, 'Asia/Seoul');
    expect(seoul.days[0]).toEqual({ date: '2025-03-04', sessions: 1, volumeKg: 300 });
  });

  it('leaves out a session whose start is no time', () => {
    expect(workoutWeekOf([session('a', 'yesterday')], [set({ session_id: 'a' })], TODAY, 'Asia/Seoul').sessions).toBe(0);
  });
});

describe('the workout card', () => {
  it('shows the volume per day with sessions and rests the others', () => {
    const week = workoutWeekOf(
      [session('a', '2025-03-08T10:00:00Z'), session('b', '2025-03-10T10:00:00Z')],
      [set({ session_id: 'a', weight_kg: 1000, reps: 2 }), set({ session_id: 'b', weight_kg: 50, reps: 10 })],
      TODAY,
      'Asia/Seoul',
    );
    const card = workoutCardOf(week);
    expect(card.meta).toBe('2번');
    expect(card.chart?.sum).toBe('총 볼륨 2,500kg (무게 × 반복)');
    expect(card.chart?.largest).toBe(2000);
    expect(card.chart?.days.slice(4).map((day) => [day.value, day.tooltip])).toEqual([
      [2000, '2025-03-08 볼륨 2,000kg'],
      [null, '2025-03-09 쉼'],
      [500, '2025-03-10 볼륨 500kg'],
    ]);
    expect(workoutCardOf(workoutWeekOf([], [], TODAY, 'Asia/Seoul'))).toEqual({ meta: '0번', chart: null });
  });
});
