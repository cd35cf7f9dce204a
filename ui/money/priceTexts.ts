// How prices, changes and quantities read on the investment page, the detail panel, the review and the
// dashboard's holdings card. Grouping is always with commas, whatever the device's locale.

import { moneyText } from '../foundation/money';

const DOLLARS = new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const QUANTITY = new Intl.NumberFormat('en-US', { maximumFractionDigits: 8 });
const RATE = new Intl.NumberFormat('ko-KR', { maximumFractionDigits: 3 });

/** A price in its currency: "$1,234.50" for dollars, the won text ("1,235원") for anything else. */
export function formatPrice(value: number, currency: string): string {
  return currency === 'USD' ? `$${DOLLARS.format(value)}` : moneyText(value);
}

/** "+3.14%", "-2.00%", "0.00%". */
export function formatPercent(value: number): string {
  return `${value > 0 ? '+' : ''}${value.toFixed(2)}%`;
}

/** "1,234", "0.015": up to eight decimals, without trailing zeros. */
export function formatQuantity(value: number): string {
  return QUANTITY.format(value);
}

/** "+12,345원", "-500원", "0원". */
export function formatSignedWon(value: number): string {
  return `${value > 0 ? '+' : ''}${moneyText(value)}`;
}

/** "+$12.30", "-$12.30", "+1,200원"; nothing in front at zero. */
export function formatSignedPrice(value: number, currency: string): string {
  const sign = value > 0 ? '+' : value < 0 ? '-' : '';
  return `${sign}${formatPrice(Math.abs(value), currency)}`;
}

/** The dollar rate as Korean numbers read: "1,380.5". */
export function formatRate(value: number): string {
  return RATE.format(value);
}
