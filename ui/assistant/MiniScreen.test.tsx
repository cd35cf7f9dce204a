import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import MiniScreen, { storedMiniTab } from './MiniScreen';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('the mini window tab', () => {
  it.each([
    { stored: 'game', tab: 'game' },
    { stored: 'GAME', tab: 'chat' },
    { stored: ' game', tab: 'chat' },
    { stored: 'chat', tab: 'chat' },
    { stored: null, tab: 'chat' },
  ])('stored $stored starts on $tab', ({ stored, tab }) => {
    if (stored !== null) localStorage.setItem('neugeut.mini', stored);
    expect(storedMiniTab()).toBe(tab);
  });

  // The game tab is stored, so only a read that really failed can start on chat.
  it('starts on chat when storage cannot be read', () => {
    localStorage.setItem('neugeut.mini', 'game');
    vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(storedMiniTab()).toBe('chat');
  });

  it('shows the stored game tab selected and keeps the choice when storage refuses to write', () => {
    localStorage.setItem('neugeut.mini', 'game');
    render(<MiniScreen />);
    const game = screen.getByRole('tab', { name: '게임' });
    const chat = screen.getByRole('tab', { name: '채팅' });
    expect(game.getAttribute('aria-selected')).toBe('true');
    expect(chat.getAttribute('aria-selected')).toBe('false');

    const refused = vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
      throw new Error('full');
    });
    fireEvent.click(game);
    // The choice was written, the write was refused, and the screen did not mind.
    expect(refused).toHaveBeenCalled();
    expect(game.getAttribute('aria-selected')).toBe('true');
  });
});

describe('the mini window shown again', () => {
  it('puts the focus in the current tab\'s field when the host shows it, and leaves a focused control alone', () => {
    localStorage.setItem('neugeut.mini', 'game');
    render(<MiniScreen gameTab={() => <input aria-label="챔피언 찾기" />} />);
    const field = screen.getByRole('textbox', { name: '챔피언 찾기' });
    (document.activeElement as HTMLElement | null)?.blur();

    window.dispatchEvent(new Event('focus'));
    expect(document.activeElement).toBe(field);

    const tab = screen.getByRole('tab', { name: '게임' });
    tab.focus();
    window.dispatchEvent(new Event('focus'));
    expect(document.activeElement).toBe(tab);

    document.dispatchEvent(new Event('visibilitychange'));
    expect(document.activeElement).toBe(field);
  });

  it("takes the focus to the field when the host says this window was shown, not another one", () => {
    const handlers = new Set<(payload: unknown) => void>();
    window.__neugeut = {
      label: 'mini',
      invoke: () => Promise.resolve(null),
      listen: (event, handler) => {
        if (event === 'window-shown') handlers.add(handler);
        return () => handlers.delete(handler);
      },
    };
    localStorage.setItem('neugeut.mini', 'game');
    try {
      render(<MiniScreen gameTab={() => <input aria-label="챔피언 찾기" />} />);
      const field = screen.getByRole('textbox', { name: '챔피언 찾기' });
      const tab = screen.getByRole('tab', { name: '게임' });
      tab.focus();
      handlers.forEach((handler) => handler({ label: 'main' }));
      expect(document.activeElement).toBe(tab);
      handlers.forEach((handler) => handler({ label: 'mini' }));
      expect(document.activeElement).toBe(field);
    } finally {
      delete window.__neugeut;
    }
  });
});
