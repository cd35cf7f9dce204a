import { expect, type Locator, type Page } from '@playwright/test';
import { Sidebar } from './shell';

export type GameTabLabel = '증강' | '스킬·빌드' | '아이템' | '영상';

// The game page (full in the main window, compact in the mini window's game tab).
export class GamePage {
  readonly root: Locator;
  readonly picker: Locator;
  readonly options: Locator;
  readonly picked: Locator;
  readonly changeButton: Locator;
  readonly statusLine: Locator;
  readonly tabs: Locator;
  readonly panel: Locator;
  readonly cards: Locator;
  readonly sourceLine: Locator;
  readonly errorLine: Locator;

  constructor(readonly page: Page) {
    this.root = page.locator('.game');
    this.picker = this.root.getByRole('textbox', { name: '챔피언 찾기' });
    this.options = this.root.locator('.game__options');
    this.picked = this.root.locator('.game__picked strong');
    this.changeButton = this.root.getByRole('button', { name: '챔피언 바꾸기' });
    this.statusLine = this.root.locator('.game__live');
    this.tabs = this.root.getByRole('tablist', { name: '챔피언 정보' });
    this.panel = this.root.getByRole('tabpanel');
    this.cards = this.panel.locator('.game__aug');
    this.sourceLine = this.panel.locator('.game__source');
    this.errorLine = this.root.getByRole('alert');
  }

  /** Opens the game page from the sidebar and waits until the catalogue is there. */
  async open(): Promise<void> {
    await new Sidebar(this.page).pageButton('게임').click();
    await expect(this.root).toBeVisible();
  }

  tab(label: GameTabLabel): Locator {
    return this.tabs.getByRole('tab', { name: label, exact: true });
  }

  option(name: string): Locator {
    return this.options.getByRole('button', { name: new RegExp(`^${name}`) });
  }

  card(name: string): Locator {
    return this.cards.filter({ has: this.page.locator('.game__aug-head strong', { hasText: name }) });
  }

  suggestion(label: string): Locator {
    return this.panel.locator('.game__video').filter({ has: this.page.getByText(label, { exact: true }) });
  }

  /** Types into the picker once the catalogue is there (its placeholder says so). */
  async search(text: string): Promise<void> {
    if (await this.changeButton.isVisible()) await this.changeButton.click();
    await expect(this.picker).toHaveAttribute('placeholder', '챔피언 이름 (초성도 돼요: ㅇㅈㄹ)');
    await this.picker.fill(text);
  }

  /** Chooses a champion through the picker. */
  async choose(query: string, name: string): Promise<void> {
    await this.search(query);
    await this.option(name).click();
    await expect(this.picked).toHaveText(name);
  }
}

/**
 * A stand-in for the desktop host's bridge, installed before the screens start: it answers
 * `lol_status` with what the test set, delivers `lol-status` events on demand and records every
 * command it was sent.
 */
export class FakeHost {
  constructor(readonly page: Page) {}

  async install(initial: unknown = { kind: 'idle' }): Promise<void> {
    await this.page.addInitScript((status) => {
      const handlers = new Set<(payload: unknown) => void>();
      const calls: Array<{ command: string; args: unknown }> = [];
      let current: unknown = status;
      const answers: Record<string, () => unknown> = {
        app_info: () => ({ name: '느긋살이', version: '0.1.1', shellVersion: '2.50.6', os: 'linux' }),
        lol_status: () => current,
        open_video: () => null,
        'opener.open': () => null,
      };
      const host = {
        calls,
        emit(payload: unknown) {
          current = payload;
          for (const handler of handlers) handler(payload);
        },
      };
      Object.defineProperty(window, '__fakeHost', { value: host });
      Object.defineProperty(window, '__neugeut', {
        value: Object.freeze({
          label: new URLSearchParams(location.search).get('mini') === '1' ? 'mini' : 'main',
          invoke(command: string, args: unknown = {}) {
            calls.push({ command, args });
            const answer = answers[command];
            return answer ? Promise.resolve(answer()) : Promise.reject(`모르는 명령이에요: ${command}`);
          },
          listen(event: string, handler: (payload: unknown) => void) {
            if (event !== 'lol-status') return () => {};
            handlers.add(handler);
            return () => handlers.delete(handler);
          },
        }),
      });
    }, initial);
  }

  /** Publishes a status, as the host does when the game watcher sees a change. */
  async publish(status: unknown): Promise<void> {
    await this.page.evaluate((payload) => (window as unknown as { __fakeHost: { emit(p: unknown): void } }).__fakeHost.emit(payload), status);
  }

  async calls(command?: string): Promise<Array<{ command: string; args: unknown }>> {
    const all = await this.page.evaluate(() => (window as unknown as { __fakeHost: { calls: Array<{ command: string; args: unknown }> } }).__fakeHost.calls);
    return command === undefined ? all : all.filter((call) => call.command === command);
  }
}
