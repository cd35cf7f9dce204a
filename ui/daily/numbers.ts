// Number texts shared by the dashboard's cards.

const grouped = new Intl.NumberFormat('ko-KR', { maximumFractionDigits: 0 });

/** A number rounded to a whole one (halves upward) and written with Korean digit grouping. */
export function wholeText(value: number): string {
  return grouped.format(Math.round(value));
}

/**
 * A number read from the service, which writes numeric columns as JSON numbers or as decimal text.
 * Anything else (absent, empty, not a finite number) is null.
 */
export function numberOf(value: unknown): number | null {
  const number = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  return typeof number === 'number' && Number.isFinite(number) ? number : null;
}

/**
 * `value` rounded to `decimals` places, halves upward. The product is first cut to 12 significant
 * digits, so a sum that binary floating point leaves a hair under a half (1.15 × 3 is
 * 3.4499999999999997) still rounds as the decimal number it stands for.
 */
export function roundTo(value: number, decimals: number): number {
  const factor = 10 ** decimals;
  return Math.round(Number((value * factor).toPrecision(12))) / factor;
}
