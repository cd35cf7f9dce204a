// The short texts of the game screens that depend on data: the status line, the source stamp line and
// the tier badge.

import { withTopic } from '../foundation/profile';
import type { ChampionEntry, GameStatus } from './champions';

export interface SourceStamp {
  source: string;
  fetchedAt: string;
  stale: boolean;
  /** What of the data is the service's bundled sample rather than the source's; empty when all is real. */
  samples: SamplePart[];
}

export const SAMPLE_PARTS = ['augments', 'skills', 'items', 'build'] as const;
export type SamplePart = (typeof SAMPLE_PARTS)[number];
const isSamplePart = (value: unknown): value is SamplePart => SAMPLE_PARTS.some((part) => part === value);

export function toSourceStamp(answer: unknown): SourceStamp | null {
  if (typeof answer !== 'object' || answer === null) return null;
  const { source, fetchedAt, stale, samples } = answer as Record<string, unknown>;
  if (typeof source !== 'string') return null;
  return {
    source,
    fetchedAt: typeof fetchedAt === 'string' ? fetchedAt : '',
    stale: stale === true,
    samples: Array.isArray(samples) ? samples.filter(isSamplePart) : [],
  };
}

const SAMPLE_PART_NAMES: Record<SamplePart, string> = { augments: '증강', skills: '스킬', items: '아이템', build: '빌드' };

/**
 * The page's sample note, naming what the service serves from its bundled sample ("증강·빌드는 …"), or
 * null when the catalogue says all of it is the source's own.
 */
export function sampleNote(samples: readonly SamplePart[]): string | null {
  if (samples.length === 0) return null;
  const names = SAMPLE_PARTS.filter((part) => samples.includes(part)).map((part) => SAMPLE_PART_NAMES[part]).join('·');
  return `${withTopic(names)} OP.GG가 아니라 앱에 든 샘플 데이터예요`;
}

const two = (n: number) => String(n).padStart(2, '0');

/**
 * "OP.GG · 3월 5일 09:07 기준" in the device's own time, with a remark when the server could not reach
 * the source and serves older data. A time that cannot be read is left out rather than shown wrong.
 */
export function sourceLine(stamp: Pick<SourceStamp, 'source' | 'fetchedAt' | 'stale'>): string {
  const at = new Date(stamp.fetchedAt);
  const when = Number.isNaN(at.getTime()) ? '' : ` · ${at.getMonth() + 1}월 ${at.getDate()}일 ${two(at.getHours())}:${two(at.getMinutes())} 기준`;
  return `${stamp.source}${when}${stamp.stale ? ' (OP.GG 연결이 안 돼서 예전 정보)' : ''}`;
}

export interface TierBadge {
  text: string;
  className: string;
}

/**
 * "많이 고름" for tier 3 or better, "가끔" for 4, "드묾" for anything else. Every "많이 고름" badge is
 * highlighted alike, so the most picked augments never look plainer than those a little behind them.
 */
export function tierBadge(tier: number | null): TierBadge {
  if (tier !== null && tier <= 3) return { text: '많이 고름', className: 'is-tier3' };
  if (tier === 4) return { text: '가끔', className: 'is-tier4' };
  return { text: '드묾', className: '' };
}

export interface StatusLine {
  tone: 'muted' | 'on' | 'warn';
  text: string;
  /** The small part: on its own line below, or inline after a detection. */
  small: string | null;
  title: string | null;
}

export const IDLE_LINE = '게임이 시작되면(로딩이 끝나면) 내 챔피언으로 자동으로 바뀌어요';
export const ERROR_LINE = '자동 감지가 안 돼요. 직접 골라 주세요 ';

/** The one line about the running game; nothing without a status, and nothing for idle when compact. */
export function statusLine(status: GameStatus | null, match: ChampionEntry | null, compact: boolean): StatusLine | null {
  if (status === null) return null;
  switch (status.kind) {
    case 'idle':
      return compact ? null : { tone: 'muted', text: IDLE_LINE, small: null, title: null };
    case 'error':
      return { tone: 'warn', text: ERROR_LINE, small: status.message, title: status.message };
    case 'detected':
      if (match === null) {
        return {
          tone: 'warn',
          text: `게임 챔피언 「${status.championName}」을 목록에서 못 찾았어요. 직접 골라 주세요`,
          small: null,
          title: null,
        };
      }
      return { tone: 'on', text: `게임에서 ${match.name} 감지`, small: status.gameMode ? ` · 모드 ${status.gameMode}` : null, title: null };
  }
}
