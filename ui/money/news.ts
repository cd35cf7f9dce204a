// How a news item reads: how long ago it was published, and its small line.

import type { NewsItem } from './marketData';

/** "방금", "5분 전", "2시간 전", "3일 전"; an empty text for no time (or one that cannot be read). */
export function relativeTime(time: string | null, now: Date = new Date()): string {
  if (time === null) return '';
  const at = Date.parse(time);
  if (Number.isNaN(at)) return '';
  const minutes = Math.max(0, Math.round((now.getTime() - at) / 60_000));
  if (minutes < 1) return '방금';
  if (minutes < 60) return `${minutes}분 전`;
  if (minutes < 1440) return `${Math.round(minutes / 60)}시간 전`;
  return `${Math.round(minutes / 1440)}일 전`;
}

/** The pale line under an item: its source and how long ago, leaving out what is missing. */
export function newsMetaLine(item: Pick<NewsItem, 'source' | 'published_at'>, now: Date = new Date()): string {
  return [item.source ?? '', relativeTime(item.published_at, now)].filter((part) => part !== '').join(' · ');
}

export const NEWS_NOTE = '뉴스: Finnhub · 요약은 느긋이가 기사 제목·요약만 보고 쓴 것';
