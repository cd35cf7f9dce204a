import { describe, expect, it } from 'vitest';
import { colorProperties, mix, writeTokens } from './tokens';

// The published values of every colour token; each derived one must come out of the mixing rule.
const expected: Record<string, string> = {
  '--color-primary': '#2563c9',
  '--color-primary-pressed': '#2257ad',
  '--color-primary-weak': '#dddfe3',
  '--color-primary-weak-pressed': '#c8d1e0',
  '--color-on-primary': '#f6f0e7',
  '--color-text': '#18263b',
  '--color-text-secondary': '#565f6b',
  '--color-text-tertiary': '#878b91',
  '--color-text-disabled': '#afafb0',
  '--color-bg': '#f6f0e7',
  '--color-bg-grey': '#e9e4dd',
  '--color-card': '#fcfaf7',
  '--color-field': '#e9e4dd',
  '--color-border': '#dbd8d2',
  '--color-divider': '#e4e0d9',
  '--color-tab-active': '#18263b',
  '--color-tab-inactive': '#a6a7a9',
  '--color-serious': '#18263b',
  '--color-on-serious': '#f6f0e7',
  '--color-danger': '#e87c70',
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
    expect(element.style.getPropertyValue('--color-text-tertiary')).toBe('#878b91');
    expect(element.style.getPropertyValue('--space-xxs')).toBe('4px');
    expect(element.style.getPropertyValue('--space-xxl')).toBe('32px');
    expect(element.style.getPropertyValue('--radius-md')).toBe('12px');
    expect(element.style.getPropertyValue('--radius-xl')).toBe('20px');
    expect(element.style.length).toBe(colorProperties.length + 7 + 3);
  });
});
