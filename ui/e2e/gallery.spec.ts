import { expect, test, type Page } from '@playwright/test';
import { serveGallery, type RunningServer } from './support/servers';

let server: RunningServer;

test.beforeAll(async () => {
  server = await serveGallery();
});

test.afterAll(async () => {
  await server?.close();
});

// The fonts Chromium actually drew a node's text with, as its DevTools protocol reports them.
async function renderedFonts(page: Page, selector: string) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('DOM.enable');
  await cdp.send('CSS.enable');
  const { root } = await cdp.send('DOM.getDocument');
  const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector });
  const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
  await cdp.detach();
  return fonts.map((font) => ({ postScriptName: font.postScriptName, custom: font.isCustomFont }));
}

test('the gallery shows tokens, controls and every mascot picture in Pretendard', async ({ page }, testInfo) => {
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(`${server.url}gallery.html`);
  await expect(page.getByRole('heading', { name: '느긋살이 갤러리' })).toBeVisible();
  await page.evaluate(() => document.fonts.ready);

  // The tokens are on the root element, derived colours included.
  const tokens = await page.evaluate(() => {
    const style = getComputedStyle(document.documentElement);
    return ['--color-primary', '--color-text-tertiary', '--color-danger-weak', '--space-xxl', '--radius-lg'].map(
      (name) => style.getPropertyValue(name).trim(),
    );
  });
  expect(tokens).toEqual(['#235ab5', '#5b636f', '#f4ddd4', '32px', '16px']);
  expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe('rgb(246, 240, 231)');

  // Each weight is drawn from its own Pretendard file, and no text falls back to another font.
  for (const [selector, file] of [
    ['.page__sub', 'Pretendard-Regular'],
    ['.chip', 'Pretendard-Medium'],
    ['.btn', 'Pretendard-SemiBold'],
    ['.page__title', 'Pretendard-Bold'],
    ['.stat__value', 'Pretendard-Bold'],
  ] as const) {
    expect(await renderedFonts(page, selector), selector).toEqual([{ postScriptName: file, custom: true }]);
  }

  // All eleven pictures load as full figures and as both avatar sizes.
  const pictures = page.locator('.gallery__picture');
  await expect(pictures).toHaveCount(11);
  await expect(page.locator('.gallery__missing')).toHaveCount(0);
  const images = page.locator('.gallery__picture img');
  await expect(images).toHaveCount(33);
  await expect
    .poll(() => images.evaluateAll((all) => all.filter((img) => (img as HTMLImageElement).naturalWidth === 768).length))
    .toBe(33);

  await page.screenshot({ path: testInfo.outputPath('gallery.png'), fullPage: true });
});
