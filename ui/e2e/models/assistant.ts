import { type Locator, type Page, expect } from '@playwright/test';
import { Sidebar } from './shell';

export const FAILURE_LINE = '아 서버가 나보다 더 누워있네. 잠깐 뒤에 다시 보내줘';

// The conversation screen (full or compact), with its cards, notes and the memories dialog.
export class ChatScreen {
  readonly root: Locator;
  readonly header: Locator;
  readonly badge: Locator;
  readonly messages: Locator;
  readonly input: Locator;
  readonly sendButton: Locator;
  readonly newConversationButton: Locator;
  readonly conversations: Locator;
  readonly memoriesButton: Locator;
  readonly autosave: Locator;
  readonly typing: Locator;

  constructor(readonly page: Page) {
    this.root = page.locator('.chat');
    this.header = this.root.locator('.chat__header');
    this.badge = this.header.locator('.chat__badge');
    this.messages = this.root.locator('.chat__messages');
    this.input = this.root.getByRole('textbox', { name: /한테 말 걸기/ });
    this.sendButton = this.root.locator('.chat__input-row button');
    this.newConversationButton = this.root.getByRole('button', { name: '새 대화' });
    this.conversations = this.root.getByRole('navigation', { name: '대화' }).getByRole('button');
    this.memoriesButton = this.root.getByRole('button', { name: '느긋이가 기억하는 것' });
    this.autosave = this.root.getByRole('checkbox', { name: '채팅 기록 바로 저장' });
    this.typing = this.messages.getByRole('img', { name: '느긋이가 입력 중' });
  }

  /** Opens the assistant page from the sidebar and waits until it takes input. */
  async open(): Promise<void> {
    await new Sidebar(this.page).pageButton('비서').click();
    await expect(this.input).toBeVisible();
  }

  /** Types and sends with Enter, once the screen takes messages (not while a conversation loads). */
  async send(text: string): Promise<void> {
    await this.input.fill(text);
    await expect(this.sendButton).toBeEnabled();
    await this.input.press('Enter');
    await expect(this.userBubbles().last()).toHaveText(text);
  }

  /** Sends and waits until the reply has ended. */
  async sendAndWait(text: string): Promise<void> {
    await this.send(text);
    await this.waitForReply();
  }

  async waitForReply(): Promise<void> {
    await expect(this.sendButton).not.toHaveAttribute('aria-busy', 'true');
    await expect(this.sendButton).toHaveText('보내기');
  }

  /** The assistant turns, oldest first: each holds its bubble, cards and notes. */
  replies(): Locator {
    return this.messages.locator('.chat__turn');
  }

  lastReply(): Locator {
    return this.replies().last();
  }

  lastReplyText(): Locator {
    return this.lastReply().locator('.bubble--bot');
  }

  userBubbles(): Locator {
    return this.messages.locator('.bubble--user');
  }

  suggestion(text: string): Locator {
    return this.messages.getByRole('button', { name: text, exact: true });
  }

  actionCard(summary: string | RegExp): Locator {
    return this.messages.locator('.action-card').filter({ hasText: summary });
  }

  memoryNote(content: string): Locator {
    return this.messages.locator('.memory-note').filter({ hasText: content });
  }

  conversation(title: string): Locator {
    return this.conversations.filter({ hasText: title });
  }
}

export class MemoriesDialog {
  readonly root: Locator;
  readonly items: Locator;
  readonly closeButton: Locator;

  constructor(readonly page: Page) {
    this.root = page.getByRole('dialog', { name: '느긋이가 기억하는 것' });
    this.items = this.root.locator('.memories__item');
    this.closeButton = this.root.getByRole('button', { name: '닫기' });
  }

  item(content: string): Locator {
    return this.items.filter({ hasText: content });
  }
}

export class MiniWindow {
  readonly tabs: Locator;
  readonly chat: ChatScreen;

  constructor(readonly page: Page) {
    this.tabs = page.getByRole('tablist');
    this.chat = new ChatScreen(page);
  }

  tab(label: '채팅' | '게임'): Locator {
    return this.tabs.getByRole('tab', { name: label });
  }
}
