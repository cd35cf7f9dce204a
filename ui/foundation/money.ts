// Won amounts and the colour rule for rising and falling values. In Korea red means up and blue down.

/** A won amount as text: whole won (halves upward), comma groups of three, then "원". */
export function moneyText(amount: number): string {
  const whole = Math.round(amount);
  const digits = String(Math.abs(whole)).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  return `${whole < 0 ? '-' : ''}${digits}원`;
}

export type ChangeClass = 'is-up' | 'is-down' | '';

/** `is-up` for a positive change, `is-down` for a negative one, nothing for zero or an unknown change. */
export function changeClass(change: number | null | undefined): ChangeClass {
  if (change === null || change === undefined || Number.isNaN(change) || change === 0) return '';
  return change > 0 ? 'is-up' : 'is-down';
}
