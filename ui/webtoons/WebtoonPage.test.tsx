import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { WebtoonScreen, type WebtoonCalls } from './WebtoonPage';
import type { Webtoon, WebtoonForm } from './webtoons';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const HWASAN: Webtoon = { id: 'w1', title: '화산귀환', days: ['wed', 'sun'], platform: 'naver', url: 'https://comic.naver.com/webtoon', status: 'reading' };
const NANO: Webtoon = { id: 'w2', title: '나노마신', days: ['tue', 'fri'], platform: 'naver', url: null, status: 'reading' };
const ITAEWON: Webtoon = { id: 'w3', title: '이태원 클라쓰', days: ['sat'], platform: 'kakao', url: null, status: 'paused' };

/**
 * Service calls the test answers by hand: every call waits until the test settles it, so the test can
 * look at the screen between a call and its answer, and answer calls out of order.
 */
function handCalls() {
  type Kind = 'load' | 'add' | 'update' | 'status' | 'remove';
  type Pending = { args: unknown[]; resolve: (value: unknown) => void; reject: (error: unknown) => void };
  const pending: Record<Kind, Pending[]> = { load: [], add: [], update: [], status: [], remove: [] };
  const waitFor =
    <T,>(kind: Kind) =>
    (...args: unknown[]) =>
      new Promise<T>((resolve, reject) => pending[kind].push({ args, resolve: resolve as (v: unknown) => void, reject }));
  const calls: WebtoonCalls = {
    load: waitFor<Webtoon[]>('load'),
    add: waitFor<void>('add'),
    update: waitFor<void>('update'),
    setStatus: waitFor<void>('status'),
    remove: waitFor<void>('remove'),
  };
  const take = (kind: Kind, index: number) => {
    const call = pending[kind][index];
    if (!call) throw new Error(`no ${kind} call waiting`);
    return call;
  };
  return {
    calls,
    pending,
    answer: (kind: Kind, value?: unknown, index = pending[kind].length - 1) => act(async () => take(kind, index).resolve(value)),
    fail: (kind: Kind, error: unknown, index = pending[kind].length - 1) => act(async () => take(kind, index).reject(error)),
  };
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const field = (name: string) => screen.getByLabelText(name) as HTMLInputElement;
const dayCard = (heading: string) => screen.getByRole('region', { name: heading });
const chip = (label: string) => within(screen.getByRole('group', { name: '연재 요일' })).getByRole('button', { name: label });
const submit = () => document.querySelector<HTMLButtonElement>('.webtoon-form button[type="submit"]')!;
const message = () => document.querySelector('.webtoon-form__message')!.textContent;

async function opened(list: Webtoon[], today: Webtoon['days'][number] = 'thu') {
  const service = handCalls();
  render(<WebtoonScreen calls={service.calls} today={today} />);
  await service.answer('load', list);
  return service;
}

describe('WebtoonScreen', () => {
  it('lays the week out from today and keeps resting webtoons apart', async () => {
    const service = handCalls();
    render(<WebtoonScreen calls={service.calls} today="thu" />);
    expect(screen.getByText('불러오는 중…')).toBeTruthy();
    await service.answer('load', [NANO, ITAEWON, HWASAN]);

    const headings = [...document.querySelectorAll('.webtoon-day__heading')].map((h) => h.textContent);
    expect(headings).toEqual(['목요일 오늘', '금요일', '토요일', '일요일', '월요일', '화요일', '수요일']);
    expect(dayCard('목요일 오늘').classList.contains('is-today')).toBe(true);
    expect(within(dayCard('목요일 오늘')).getByText('없음')).toBeTruthy();
    expect(within(dayCard('수요일')).getByRole('button', { name: '화산귀환' }).title).toBe('눌러서 열기');
    expect(within(dayCard('화요일')).getByText('나노마신').tagName).toBe('SPAN');
    expect(within(dayCard('화요일')).getByText('네이버웹툰 · 화·금')).toBeTruthy();
    // The paused webtoon is only in its own card, with its status at the end of its line.
    expect(within(dayCard('토요일')).queryByText('이태원 클라쓰')).toBeNull();
    const resting = dayCard('쉬는 중 · 완결');
    expect(within(resting).getByText('알림에는 안 나와요')).toBeTruthy();
    expect(within(resting).getByText('카카오웹툰 · 토 · 쉬는 중')).toBeTruthy();

    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    fireEvent.click(within(dayCard('일요일')).getByRole('button', { name: '화산귀환' }));
    expect(open).toHaveBeenCalledWith('https://comic.naver.com/webtoon', '_blank', 'noopener');
  });

  it('invites a first webtoon, and shows a failed read without a list', async () => {
    await opened([]);
    expect(screen.getByText('아직 넣은 웹툰이 없어요. 위에서 제목과 연재 요일을 골라 추가해 주세요')).toBeTruthy();
    cleanup();

    const service = handCalls();
    render(<WebtoonScreen calls={service.calls} today="mon" />);
    await service.fail('load', new Error('웹툰 목록을 불러오지 못했어요: 연결이 끊겼어요'));
    expect(screen.getByRole('alert').textContent).toBe('웹툰 목록을 불러오지 못했어요: 연결이 끊겼어요');
    expect(screen.queryByText('불러오는 중…')).toBeNull();
  });

  it('disables the button while a rule is broken and says which only once it is worth saying', async () => {
    await opened([HWASAN]);
    expect(field('제목').maxLength).toBe(60);
    expect(field('플랫폼').value).toBe('naver');
    expect(button('추가').disabled).toBe(true);

    // Spaces only: disabled, and quiet until the address field has text.
    fireEvent.change(field('제목'), { target: { value: '   ' } });
    fireEvent.click(chip('월'));
    expect(chip('월').getAttribute('aria-pressed')).toBe('true');
    expect(button('추가').disabled).toBe(true);
    expect(message()).toBe('');
    fireEvent.change(field('작품 주소'), { target: { value: 'h' } });
    expect(message()).toBe('제목은 1~60자예요');

    fireEvent.change(field('제목'), { target: { value: '신의 탑' } });
    expect(message()).toBe('주소는 https://로 시작해야 해요');
    fireEvent.click(chip('월'));
    expect(chip('월').getAttribute('aria-pressed')).toBe('false');
    expect(message()).toBe('연재 요일을 하나 이상 골라 주세요');

    fireEvent.change(field('작품 주소'), { target: { value: '  ' } });
    expect(message()).toBe('');
    fireEvent.click(chip('일'));
    expect(button('추가').disabled).toBe(false);
  });

  it('adds a webtoon, keeping the form when the add fails and emptying it once it is saved', async () => {
    const service = await opened([HWASAN]);
    fireEvent.change(field('제목'), { target: { value: ' 나 혼자만 레벨업 ' } });
    fireEvent.click(chip('목'));
    fireEvent.click(chip('월'));
    fireEvent.change(field('플랫폼'), { target: { value: 'kakaopage' } });
    fireEvent.change(field('작품 주소'), { target: { value: 'https://page.kakao.com' } });
    fireEvent.click(button('추가'));
    expect(service.pending.add[0]?.args[0]).toEqual({
      title: ' 나 혼자만 레벨업 ',
      days: ['thu', 'mon'],
      platform: 'kakaopage',
      url: 'https://page.kakao.com',
    } satisfies WebtoonForm);
    expect(button('잠깐만…').disabled).toBe(true);

    await service.fail('add', new Error('추가하지 못했어요: 서버가 바빠요'));
    expect(screen.getByRole('alert').textContent).toBe('추가하지 못했어요: 서버가 바빠요');
    expect([field('제목').value, field('작품 주소').value]).toEqual([' 나 혼자만 레벨업 ', 'https://page.kakao.com']);
    expect(chip('목').getAttribute('aria-pressed')).toBe('true');
    expect(service.pending.load).toHaveLength(1);

    // The next change clears the line; the form empties only once the list is read again.
    fireEvent.click(button('추가'));
    expect(screen.queryByRole('alert')).toBeNull();
    await service.answer('add');
    expect(service.pending.load).toHaveLength(2);
    expect(field('제목').value).toBe(' 나 혼자만 레벨업 ');
    await service.answer('load', [HWASAN, { ...HWASAN, id: 'w9', title: '나 혼자만 레벨업', days: ['mon', 'thu'] }]);
    expect([field('제목').value, field('작품 주소').value, field('플랫폼').value]).toEqual(['', '', 'kakaopage']);
    expect(chip('목').getAttribute('aria-pressed')).toBe('false');
    expect(document.activeElement).toBe(field('제목'));
    expect(within(dayCard('목요일 오늘')).getByText('나 혼자만 레벨업')).toBeTruthy();

    // A failure with no words of its own still says something.
    fireEvent.change(field('제목'), { target: { value: '신의 탑' } });
    fireEvent.click(chip('일'));
    fireEvent.click(button('추가'));
    await service.fail('add', {});
    expect(screen.getByRole('alert').textContent).toBe('하지 못했어요');
  });

  it('edits a webtoon from its fields, and "취소" empties the form again', async () => {
    const service = await opened([HWASAN, NANO]);
    fireEvent.change(field('제목'), { target: { value: '쓰던 제목' } });
    fireEvent.click(within(dayCard('수요일')).getByRole('button', { name: '고치기' }));
    expect(field('제목').value).toBe('화산귀환');
    expect(document.activeElement).toBe(field('제목'));
    expect(chip('수').getAttribute('aria-pressed')).toBe('true');
    expect(chip('일').getAttribute('aria-pressed')).toBe('true');
    expect(field('작품 주소').value).toBe('https://comic.naver.com/webtoon');

    // Switching to another webtoon starts the fields afresh from it.
    fireEvent.change(field('제목'), { target: { value: '화산귀환 2부' } });
    fireEvent.click(within(dayCard('화요일')).getByRole('button', { name: '고치기' }));
    expect([field('제목').value, field('작품 주소').value]).toEqual(['나노마신', '']);

    fireEvent.click(button('취소'));
    expect([field('제목').value, field('작품 주소').value, field('플랫폼').value]).toEqual(['', '', 'naver']);
    expect(screen.queryByRole('button', { name: '취소' })).toBeNull();
    expect(button('추가')).toBeTruthy();
    // Back on the edited webtoon's first row (the week starts on Thursday, so Friday's).
    expect(document.activeElement).toBe(within(dayCard('금요일')).getByRole('button', { name: '고치기' }));

    fireEvent.click(within(dayCard('일요일')).getByRole('button', { name: '고치기' }));
    fireEvent.click(chip('월'));
    expect(submit().textContent).toBe('고치기');
    fireEvent.click(submit());
    expect(service.pending.update[0]?.args).toEqual([
      'w1',
      { title: '화산귀환', days: ['wed', 'sun', 'mon'], platform: 'naver', url: 'https://comic.naver.com/webtoon' },
    ]);
    await service.fail('update', new Error('고치지 못했어요: 목록에 없는 웹툰이에요'));
    expect(screen.getByRole('alert').textContent).toBe('고치지 못했어요: 목록에 없는 웹툰이에요');
    expect(field('제목').value).toBe('화산귀환');
    expect(submit().textContent).toBe('고치기');

    fireEvent.click(submit());
    await service.answer('update');
    await service.answer('load', [{ ...HWASAN, days: ['mon', 'wed', 'sun'] }, NANO]);
    expect(field('제목').value).toBe('');
    expect(submit().textContent).toBe('추가');
    expect(document.activeElement).toBe(within(dayCard('일요일')).getByRole('button', { name: '고치기' }));
    expect(within(dayCard('월요일')).getByText('네이버웹툰 · 월·수·일')).toBeTruthy();
  });

  it('changes a status, moving the row and keeping the keyboard on it; a failure puts it back', async () => {
    const service = await opened([HWASAN, NANO]);
    const status = within(dayCard('화요일')).getByRole('combobox', { name: '상태' }) as HTMLSelectElement;
    status.focus();
    fireEvent.change(status, { target: { value: 'done' } });
    expect(status.value).toBe('done');
    expect(status.disabled).toBe(true);
    expect(service.pending.status[0]?.args).toEqual(['w2', 'done']);
    await service.fail('status', new Error('바꾸지 못했어요: 연결이 끊겼어요'));
    expect(screen.getByRole('alert').textContent).toBe('바꾸지 못했어요: 연결이 끊겼어요');
    expect(status.value).toBe('reading');

    fireEvent.change(status, { target: { value: 'paused' } });
    await service.answer('status');
    await service.answer('load', [HWASAN, { ...NANO, status: 'paused' }]);
    expect(within(dayCard('화요일')).queryByText('나노마신')).toBeNull();
    const moved = within(dayCard('쉬는 중 · 완결')).getByRole('combobox', { name: '상태' });
    expect(document.activeElement).toBe(moved);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('asks before deleting, then keeps the keyboard in the card the row left', async () => {
    const service = await opened([HWASAN, NANO]);
    fireEvent.click(within(dayCard('화요일')).getByRole('button', { name: '지우기' }));
    const dialog = screen.getByRole('dialog', { name: '"나노마신"을(를) 목록에서 지울까요?' });
    fireEvent.click(within(dialog).getByRole('button', { name: '취소' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(service.pending.remove).toHaveLength(0);

    const remove = within(dayCard('화요일')).getByRole('button', { name: '지우기' });
    remove.focus();
    fireEvent.click(remove);
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: '지우기' }));
    expect(service.pending.remove[0]?.args).toEqual(['w2']);
    await service.answer('remove');
    await service.answer('load', [HWASAN]);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(within(dayCard('화요일')).getByText('없음')).toBeTruthy();
    expect(document.activeElement).toBe(dayCard('화요일'));
  });

  it('shows only the latest read, and keeps the list on screen when a read fails', async () => {
    const service = await opened([HWASAN]);
    fireEvent.click(within(dayCard('수요일')).getByRole('button', { name: '지우기' }));
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: '지우기' }));
    fireEvent.change(within(dayCard('수요일')).getByRole('combobox', { name: '상태' }), { target: { value: 'done' } });
    await service.answer('remove');
    await service.answer('status');
    expect(service.pending.load).toHaveLength(3);
    // The later read answers first; the earlier one, arriving last, is no longer wanted.
    await service.answer('load', [{ ...HWASAN, status: 'done' }], 2);
    await service.answer('load', [], 1);
    expect(within(dayCard('쉬는 중 · 완결')).getByText('화산귀환')).toBeTruthy();

    fireEvent.change(within(dayCard('쉬는 중 · 완결')).getByRole('combobox', { name: '상태' }), { target: { value: 'reading' } });
    await service.answer('status');
    await service.fail('load', new Error('웹툰 목록을 불러오지 못했어요: 연결이 끊겼어요'));
    expect(screen.getByRole('alert').textContent).toBe('웹툰 목록을 불러오지 못했어요: 연결이 끊겼어요');
    expect(within(dayCard('쉬는 중 · 완결')).getByText('화산귀환')).toBeTruthy();
  });
});
