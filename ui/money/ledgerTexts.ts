// Texts the ledger builds from dates.

import { weekdayOf } from '../foundation/days';
import type { LedgerPeriod } from './ledger';

const WEEKDAY_LETTERS = ['일', '월', '화', '수', '목', '금', '토'] as const;

function monthAndDay(key: string): string {
  const [, month = '', day = ''] = key.split('-');
  return `${Number(month)}월 ${Number(day)}일`;
}

/** "2월 25일 ~ 3월 24일" */
export function periodLabel(period: LedgerPeriod): string {
  return `${monthAndDay(period.from)} ~ ${monthAndDay(period.to)}`;
}

/** "3월 15일 (토)" */
export function dayHeading(key: string): string {
  return `${monthAndDay(key)} (${WEEKDAY_LETTERS[weekdayOf(key)]})`;
}
