// The daily report: what the report card shows of the newest `briefings` row, and the header's words.
// Pure functions only; the read lives in dailyData.ts.

import type { DayKey } from '../foundation/days';
import type { MascotLook } from '../foundation/mascot';
import { vocativeOf } from '../foundation/profile';

/** A `briefings` row as the dashboard reads it. */
export interface BriefingRow {
  id: string;
  date: DayKey;
  text: string;
  status: string | null;
  send_result: string | null;
  facts: unknown;
  created_at: string | null;
}

export interface DailyReport {
  label: string;
  lines: string[];
  notice: string | null;
  serious: boolean;
}

export const TODAY_LABEL = '오늘의 느긋 리포트';
export const YESTERDAY_LABEL = '어제 리포트';

const NOTICES: ReadonlyMap<string, string> = new Map([
  ['broken', '카카오 연결이 끊겨서 카톡으론 못 보냈어. 더보기 > 카카오톡 알림에서 다시 연결해줘'],
  ['no_consent', '카톡 메시지 동의가 없어서 여기만 띄웠어. 더보기 > 카카오톡 알림에서 다시 연결해줘'],
  ['failed', '카톡 전송이 잠깐 실패해서 여기만 띄웠어'],
]);

/** What the card shows of a row, given today's day key (device zone). */
export function dailyReportOf(row: BriefingRow, today: DayKey): DailyReport {
  // The read asks for today or yesterday only; a row dated otherwise (a device clock behind the
  // service's) is still the newest report there is, and is not called today's.
  const label = row.date === today ? TODAY_LABEL : YESTERDAY_LABEL;
  const lines = row.text.split('\n').filter((line) => line.trim() !== '');
  const notice = (row.send_result === null ? undefined : NOTICES.get(row.send_result)) ?? null;
  return { label, lines, notice, serious: isSerious(row.facts) };
}

function isSerious(facts: unknown): boolean {
  return typeof facts === 'object' && facts !== null && !Array.isArray(facts) && 'serious' in facts && facts.serious === true;
}

/** A line of the bulleted list: the bullet the service writes ("- ") is the list's own mark here. */
export function bulletText(line: string): string {
  return line.replace(/^-\s*/, '');
}

/** The mascot beside the report: asleep before the first report, worried over a serious one. */
export function reportLook(report: DailyReport | null): MascotLook {
  if (report === null) return { mode: 'casual', expression: 'sleeping' };
  return report.serious ? { mode: 'serious', expression: 'worried' } : { mode: 'casual', expression: 'default' };
}

export const DEFAULT_BRIEFING_TIME = '07:30';

/**
 * The hour the morning report is sent: the number formed by the first two characters of the
 * profile's `briefing_time` ("07:30" gives 7). A missing time, or one whose hour does not read as
 * 0–23, means the default 07:30.
 */
export function briefingHour(briefingTime: string | null | undefined): number {
  // parseInt reads the leading digits, so a one-digit "9:30" gives 9 as well.
  const hour = Number.parseInt((briefingTime ?? DEFAULT_BRIEFING_TIME).slice(0, 2), 10);
  return Number.isInteger(hour) && hour >= 0 && hour <= 23 ? hour : 7;
}

/** The lead sentence while there is no report yet. */
export function waitingText(briefingTime: string | null | undefined): string {
  return `아직 오늘 리포트 전이야. 매일 아침 ${briefingHour(briefingTime)}시에 카톡이랑 여기 채워줄게`;
}

/** The header: the nickname called out to, or just the question when there is none. */
export function greetingOf(nickname: string | null | undefined): string {
  const name = nickname?.trim() ?? '';
  return name === '' ? '왔어?' : `${vocativeOf(name)} 왔어?`;
}
