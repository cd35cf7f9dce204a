import { describe, expect, it } from 'vitest';
import { colorProperties, colors, mix, writeTokens } from './tokens';

// The published values of every colour token; each derived one must come out of the mixing rule.
const expected: Record<string, string> = {
  '--color-primary': '#235ab5',
  '--color-primary-pressed': '#21509d',
  '--color-primary-weak': '#e1e2e4',
  '--color-primary-weak-pressed': '#d2d8e2',
  '--color-on-primary': '#f6f0e7',
  '--color-text': '#18263b',
  '--color-text-secondary': '#444e5d',
  '--color-text-tertiary': '#5b636f',
  '--color-text-disabled': '#6c737c',
  '--color-bg': '#f6f0e7',
  '--color-bg-grey': '#e9e4dd',
  '--color-card': '#fcfaf7',
  '--color-field': '#e9e4dd',
  '--color-border': '#878b91',
  '--color-divider': '#e4e0d9',
  '--color-tab-active': '#18263b',
  '--color-tab-inactive': '#5b636f',
  '--color-serious': '#18263b',
  '--color-on-serious': '#f6f0e7',
  '--color-danger': '#b3372c',
  '--color-danger-weak': '#f4ddd4',
};

describe('colour tokens', () => {
  it('covers exactly the published token set', () => {
    expect(colorProperties.map(([property]) => property).sort()).toEqual(Object.keys(expected).sort());
  });

  it.each(colorProperties.map(([property, value]) => ({ property, value })))(
    '$property is $value',
    ({ property, value }) => {
      expect(value).toBe(expected[property]);
    },
  );
});

// WCAG 2.1 contrast: relative luminance of sRGB channels, then (lighter + 0.05) / (darker + 0.05).
function luminance(hex: string): number {
  const [r, g, b] = [1, 3, 5].map((i) => {
    const c = parseInt(hex.slice(i, i + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
}

function contrast(a: string, b: string): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light! + 0.05) / (dark! + 0.05);
}

describe('contrast of the pairs the screens draw', () => {
  // Every surface a text colour is drawn on, including the states: the weak-primary of a selected row
  // or a hovered chip, the pressed weak button, the weak-danger tag, the serious header.
  const surfaces = {
    card: colors.card,
    page: colors.background,
    grey: colors.greyBackground,
    field: colors.field,
    selected: colors.primaryWeak,
    dangerTag: colors.dangerWeak,
  };
  const readable = 4.5;
  const cases: Array<{ name: string; fg: string; bg: string; least: number }> = [
    ...Object.entries({
      text: colors.text.primary,
      secondary: colors.text.secondary,
      tertiary: colors.text.tertiary,
      inactive: colors.tabInactive,
      primary: colors.primary,
      danger: colors.danger,
    }).flatMap(([fg, colour]) =>
      Object.entries(surfaces).map(([bg, surface]) => ({ name: `${fg} on ${bg}`, fg: colour, bg: surface, least: readable })),
    ),
    // Disabled controls are exempt, but the colour also carries small notes (a news line's source, the
    // version line) on cards and the page.
    { name: 'disabled on card', fg: colors.text.disabled, bg: colors.card, least: readable },
    { name: 'disabled on page', fg: colors.text.disabled, bg: colors.background, least: 3 },
    { name: 'weak button, hovered', fg: colors.primary, bg: colors.primaryWeakPressed, least: readable },
    { name: 'fill button', fg: colors.onPrimary, bg: colors.primary, least: readable },
    { name: 'fill button, hovered', fg: colors.onPrimary, bg: colors.primaryPressed, least: readable },
    { name: 'active chip', fg: colors.onPrimary, bg: colors.primary, least: readable },
    { name: 'serious header', fg: colors.onSerious, bg: colors.serious, least: readable },
    { name: 'serious badge', fg: colors.serious, bg: colors.onSerious, least: readable },
    { name: 'control outline on card', fg: colors.border, bg: colors.card, least: 3 },
    { name: 'control outline on page', fg: colors.border, bg: colors.background, least: 3 },
    { name: 'focus ring on grey', fg: colors.primary, bg: colors.greyBackground, least: 3 },
  ];

  it.each(cases)('$name keeps $least:1', ({ fg, bg, least }) => {
    expect(contrast(fg, bg)).toBeGreaterThanOrEqual(least);
  });

  it('measures a known pair', () => {
    expect(contrast('#000000', '#ffffff')).toBeCloseTo(21, 5);
    expect(contrast('#777777', '#ffffff')).toBeCloseTo(4.48, 2);
  });
});

describe('mix', () => {
  it.each([
    { a: '#18263b', b: '#f6f0e7', w: 0.5, result: '#878b91' },
    // An exact half rounds up, also when w is not a binary fraction.
    { a: '#000000', b: '#010101', w: 0.5, result: '#010101' },
    { a: '#0a0a0a', b: '#000000', w: 0.05, result: '#010101' },
    { a: '#FFFFFF', b: '#000000', w: 1, result: '#ffffff' },
    { a: '#ffffff', b: '#000000', w: 0, result: '#000000' },
  ])('mix($a, $b, $w) = $result', ({ a, b, w, result }) => {
    expect(mix(a, b, w)).toBe(result);
  });

  it('refuses text that is not a six-digit colour', () => {
    expect(() => mix('#fff', '#000000', 0.5)).toThrow('색을 읽지 못했어요: #fff');
  });
});

describe('writeTokens', () => {
  it('puts every colour, spacing and radius property on the element', () => {
    const element = document.createElement('div');
    writeTokens(element);
    expect(element.style.getPropertyValue('--color-text-tertiary')).toBe('#5b636f');
    expect(element.style.getPropertyValue('--space-xxs')).toBe('4px');
    expect(element.style.getPropertyValue('--space-xxl')).toBe('32px');
    expect(element.style.getPropertyValue('--radius-md')).toBe('12px');
    expect(element.style.getPropertyValue('--radius-xl')).toBe('20px');
    expect(element.style.length).toBe(colorProperties.length + 7 + 3);
  });
});
