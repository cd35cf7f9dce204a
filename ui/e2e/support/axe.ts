import AxeBuilder from '@axe-core/playwright';
import { expect, type Page } from '@playwright/test';

// The accessibility rules every screen is held to: axe-core's WCAG 2.1 A and AA rules, where a
// serious or critical finding fails the test. Lesser findings are listed in the report only.
const TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

export async function expectAccessible(page: Page, where: string): Promise<void> {
  const { violations } = await new AxeBuilder({ page }).withTags(TAGS).analyze();
  const serious = violations
    .filter((violation) => violation.impact === 'serious' || violation.impact === 'critical')
    .map((violation) => {
      const nodes = violation.nodes.map((node) => node.target.join(' '));
      return `${violation.id} (${violation.impact}, ${nodes.length}): ${nodes.slice(0, 5).join(' | ')}`;
    });
  expect(serious, `axe-core on ${where}`).toEqual([]);
}
