// The AI cost page's words and number texts: provider and feature labels, dollars, the won estimate
// and the chart's scale, tooltips and axis.

import { MIN_SCALE_USD, WON_PER_DOLLAR, type DayCost } from './cost';
import { wholeText } from './numbers';

const PROVIDER_LABELS: ReadonlyMap<string, string> = new Map([
  ['gemini', 'Gemini'],
  ['claude', 'Claude (유료)'],
  ['solar', 'Solar'],
]);

const FEATURE_LABELS: ReadonlyMap<string, string> = new Map([
  ['chat', '채팅'],
  ['chat.tools', '채팅 (도구)'],
  ['chat.invest', '채팅 (투자)'],
  ['diet.vision', '식단 사진'],
  ['diet.text', '식단 글'],
  ['diet.match', '음식 DB 고르기'],
  ['onboarding.parse', '온보딩'],
  ['invest.news', '종목 뉴스'],
  ['workout.ask', '운동 질문'],
  ['briefing', '아침 리포트'],
  ['embed.query', '검색 임베딩'],
  ['embed.memories', '기억 임베딩'],
  ['eval.judge', '평가 채점'],
]);

/** A provider key's label; keys the page does not know are shown as they are. */
export function providerLabel(key: string): string {
  return PROVIDER_LABELS.get(key) ?? key;
}

export function featureLabel(key: string): string {
  return FEATURE_LABELS.get(key) ?? key;
}

/** Dollars: two decimals from one dollar up, four below it, so a cent's fraction still shows. */
export function dollarText(amount: number): string {
  return `$${amount.toFixed(amount >= 1 ? 2 : 4)}`;
}

/** The won estimate at the page's fixed rate. */
export function wonEstimate(dollars: number): string {
  return `약 ${wholeText(dollars * WON_PER_DOLLAR)}원`;
}

/** The chart's scale: the dearest day (application plus evaluation), but never below $0.0001. */
export function chartScale(days: readonly DayCost[]): number {
  return days.reduce((largest, day) => Math.max(largest, day.app + day.eval), MIN_SCALE_USD);
}

/** A bar's height in percent of the chart's height. */
export function barPct(cost: number, scale: number): number {
  return (Math.max(cost, 0) / scale) * 100;
}

export function dayTooltip(day: DayCost): string {
  return `${day.date} · 앱 ${dollarText(day.app)} · 평가 ${dollarText(day.eval)}`;
}

/** The text at the right of the legend: the chart's first and last day, and its scale. */
export function axisText(days: readonly DayCost[], scale: number): string {
  const first = days[0]?.date ?? '';
  const last = days.at(-1)?.date ?? '';
  return `${first.slice(-5)} ~ ${last.slice(-5)} · 가장 큰 날 ${dollarText(scale)}`;
}

export const CHART_NAME = '최근 30일 날짜별 비용 막대';

/**
 * What a sighted reader takes from the bars, for a screen reader: the total of the days, the dearest
 * day and how many days had any cost at all.
 */
export function chartSummary(days: readonly DayCost[]): string {
  const app = days.reduce((sum, day) => sum + day.app, 0);
  const evaluation = days.reduce((sum, day) => sum + day.eval, 0);
  const costly = days.filter((day) => day.app + day.eval > 0);
  if (costly.length === 0) return `${CHART_NAME}: 비용이 든 날이 없어요`;
  const dearest = costly.reduce((top, day) => (day.app + day.eval > top.app + top.eval ? day : top));
  return (
    `${CHART_NAME}: 합계 ${dollarText(app + evaluation)} (앱 ${dollarText(app)}, 평가 ${dollarText(evaluation)}), ` +
    `비용이 든 날 ${costly.length}일, 가장 많이 든 날 ${dearest.date} ${dollarText(dearest.app + dearest.eval)}`
  );
}
