import { afterEach, describe, expect, it, vi } from 'vitest';
import { readGameChoice, toGameChoice, writeGameChoice } from './gameChoice';

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('the remembered choice', () => {
  it.each([
    { stored: '{"championId":"Ahri","tab":"skills"}', choice: { championId: 'Ahri', tab: 'skills' } },
    { stored: '{"championId":17,"tab":"videos"}', choice: { championId: 17, tab: 'videos' } },
    { stored: '{"tab":"items"}', choice: { championId: null, tab: 'items' } },
    { stored: '{"championId":"Ahri","tab":"SKILLS"}', choice: { championId: 'Ahri', tab: 'augments' } },
    { stored: '{"championId":{"x":1}}', choice: { championId: null, tab: 'augments' } },
    { stored: '["Ahri"]', choice: { championId: null, tab: 'augments' } },
    { stored: '42', choice: { championId: null, tab: 'augments' } },
    { stored: 'not json', choice: { championId: null, tab: 'augments' } },
    { stored: null, choice: { championId: null, tab: 'augments' } },
  ])('$stored', ({ stored, choice }) => {
    if (stored !== null) localStorage.setItem('neugeut.game', stored);
    expect(readGameChoice()).toEqual(choice);
  });

  it('starts empty when storage cannot be read, and writing into refusing storage is no failure', () => {
    localStorage.setItem('neugeut.game', '{"championId":"Ahri","tab":"skills"}');
    const storage = vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(readGameChoice()).toEqual({ championId: null, tab: 'augments' });
    expect(() => writeGameChoice({ championId: 'Ahri', tab: 'items' })).not.toThrow();
    expect(storage).toHaveBeenCalled();
  });

  it('writes JSON that reads back the same, leaving out a champion while none is chosen', () => {
    writeGameChoice({ championId: null, tab: 'videos' });
    expect(localStorage.getItem('neugeut.game')).toBe('{"tab":"videos"}');
    writeGameChoice({ championId: 7, tab: 'skills' });
    expect(toGameChoice(JSON.parse(localStorage.getItem('neugeut.game')!))).toEqual({ championId: 7, tab: 'skills' });
  });
});
