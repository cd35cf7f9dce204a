// The screens' visual vocabulary: a four-colour palette, every colour derived from it by one mixing
// rule, and the spacing and radius scales. Style rules only ever read these through the custom
// properties that writeTokens puts on the root element.
//
// The weights are chosen for reading, not only for looks: every text colour keeps 4.5:1 against every
// surface it is drawn on (card, page, grey column and fields, the weak-primary selection and the
// weak-danger tag), and the outline of a control keeps 3:1 against the card. tokens.test.ts measures
// each pair, so a weight nudged for looks cannot quietly make a label unreadable.

export const palette = {
  ink: '#18263b',
  primary: '#2563c9',
  surface: '#f6f0e7',
  warn: '#e87c70',
  // The coral's own hue, saturated and deepened until small text in it reads on every surface: rising
  // figures and errors are text, and the light coral itself stays for the weak-danger background.
  warnDeep: '#b3372c',
  white: '#ffffff',
} as const;

function channels(hex: string): [number, number, number] {
  const match = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex);
  if (!match) throw new Error(`색을 읽지 못했어요: ${hex}`);
  return [parseInt(match[1]!, 16), parseInt(match[2]!, 16), parseInt(match[3]!, 16)];
}

// Halves round up. The small epsilon keeps binary fractions such as 0.12 or 0.72 from turning an exact
// x.5 into x.4999… and rounding the wrong way.
function roundHalfUp(value: number): number {
  return Math.floor(value + 0.5 + 1e-9);
}

/** Mixes two colours channel by channel: a·w + b·(1 − w). */
export function mix(a: string, b: string, w: number): string {
  const ca = channels(a);
  const cb = channels(b);
  return (
    '#' +
    ca
      .map((channel, i) => roundHalfUp(channel * w + cb[i]! * (1 - w)))
      .map((channel) => channel.toString(16).padStart(2, '0'))
      .join('')
  );
}

const { ink, surface, warn, warnDeep, white } = palette;

// The base blue is a little too light to read as small text on the grey column and the weak-primary
// selection. It is deepened here, once, so every use (text, fills, the chart's candles) stays one colour.
const primary = mix(palette.primary, ink, 0.86);

/** The colour tokens by their key; text colours are grouped under `text`. */
export const colors = {
  primary,
  primaryPressed: mix(primary, ink, 0.8),
  primaryWeak: mix(palette.primary, surface, 0.1),
  primaryWeakPressed: mix(palette.primary, surface, 0.17),
  onPrimary: surface,
  text: {
    primary: ink,
    secondary: mix(ink, surface, 0.8),
    tertiary: mix(ink, surface, 0.7),
    disabled: mix(ink, surface, 0.62),
  },
  background: surface,
  greyBackground: mix(ink, surface, 0.06),
  card: mix(surface, white, 0.35),
  field: mix(ink, surface, 0.06),
  border: mix(ink, surface, 0.5),
  divider: mix(ink, surface, 0.08),
  tabActive: ink,
  tabInactive: mix(ink, surface, 0.7),
  serious: ink,
  onSerious: surface,
  danger: warnDeep,
  dangerWeak: mix(warn, surface, 0.16),
} as const;

/** The custom property of every colour token, in the order the gallery shows them. */
export const colorProperties: ReadonlyArray<readonly [property: `--color-${string}`, value: string]> = [
  ['--color-primary', colors.primary],
  ['--color-primary-pressed', colors.primaryPressed],
  ['--color-primary-weak', colors.primaryWeak],
  ['--color-primary-weak-pressed', colors.primaryWeakPressed],
  ['--color-on-primary', colors.onPrimary],
  ['--color-text', colors.text.primary],
  ['--color-text-secondary', colors.text.secondary],
  ['--color-text-tertiary', colors.text.tertiary],
  ['--color-text-disabled', colors.text.disabled],
  ['--color-bg', colors.background],
  ['--color-bg-grey', colors.greyBackground],
  ['--color-card', colors.card],
  ['--color-field', colors.field],
  ['--color-border', colors.border],
  ['--color-divider', colors.divider],
  ['--color-tab-active', colors.tabActive],
  ['--color-tab-inactive', colors.tabInactive],
  ['--color-serious', colors.serious],
  ['--color-on-serious', colors.onSerious],
  ['--color-danger', colors.danger],
  ['--color-danger-weak', colors.dangerWeak],
];

/** Spacing steps in px. */
export const spacing = { xxs: 4, xs: 8, sm: 12, md: 16, lg: 20, xl: 24, xxl: 32 } as const;

/** Corner radii in px; pills and round dots use 999 px and 50 % directly. */
export const radii = { md: 12, lg: 16, xl: 20 } as const;

/** Every custom property with its value, in a stable order. */
export function tokenProperties(): Array<[property: string, value: string]> {
  return [
    ...colorProperties.map(([property, value]): [string, string] => [property, value]),
    ...Object.entries(spacing).map(([step, px]): [string, string] => [`--space-${step}`, `${px}px`]),
    ...Object.entries(radii).map(([step, px]): [string, string] => [`--radius-${step}`, `${px}px`]),
  ];
}

/** Writes every token onto the element (the document's root at start-up). */
export function writeTokens(element: HTMLElement = document.documentElement): void {
  for (const [property, value] of tokenProperties()) element.style.setProperty(property, value);
}

/** Reads a token back from the root element, for code that colours things outside CSS (charts). */
export function readToken(property: string, element: HTMLElement = document.documentElement): string {
  return getComputedStyle(element).getPropertyValue(property).trim();
}
