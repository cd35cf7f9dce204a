import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Button } from './Button';
import { ChipTabs } from './Chip';
import { Field } from './Field';
import { OverlayDialog } from './OverlayDialog';

afterEach(cleanup);

describe('Button', () => {
  it.each([
    { state: 'busy', props: { busy: true }, label: '잠깐만…', busyFlag: 'true' },
    { state: 'busy and explicitly enabled', props: { busy: true, disabled: false }, label: '잠깐만…', busyFlag: 'true' },
    { state: 'disabled', props: { disabled: true }, label: '저장', busyFlag: null },
  ])('ignores clicks while $state', ({ props, label, busyFlag }) => {
    const onClick = vi.fn();
    render(
      <Button {...props} onClick={onClick}>
        저장
      </Button>,
    );
    const button = screen.getByRole('button');
    fireEvent.click(button);
    expect(onClick).not.toHaveBeenCalled();
    expect(button).toHaveProperty('disabled', true);
    expect(button.textContent).toBe(label);
    expect(button.getAttribute('aria-busy')).toBe(busyFlag);
  });

  it('is a plain button with its label unless a form asks for a submit button', () => {
    const onSubmit = vi.fn((event: Event) => event.preventDefault());
    render(
      <form onSubmit={(event) => onSubmit(event.nativeEvent)}>
        <Button variant="weak">가입</Button>
        <Button type="submit">로그인</Button>
      </form>,
    );
    const weak = screen.getByRole('button', { name: '가입' });
    expect(weak.className).toBe('btn btn--weak');
    fireEvent.click(weak);
    expect(onSubmit).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: '로그인' }));
    expect(onSubmit).toHaveBeenCalledOnce();
  });
});

describe('ChipTabs', () => {
  function Tabs() {
    const [tab, setTab] = useState<'chat' | 'game' | 'memo'>('chat');
    return (
      <ChipTabs
        label="탭"
        selected={tab}
        onSelect={setTab}
        tabs={[
          { id: 'chat', label: '대화' },
          { id: 'game', label: '게임' },
          { id: 'memo', label: '기억' },
        ]}
      />
    );
  }

  const selected = () =>
    screen.getAllByRole('tab').map((tab) => [tab.textContent, tab.getAttribute('aria-selected'), tab.tabIndex]);

  it('marks one tab selected, in the tab order, and moves by click and arrow keys', () => {
    render(<Tabs />);
    expect(screen.getByRole('tablist', { name: '탭' })).toBeTruthy();
    expect(selected()).toEqual([
      ['대화', 'true', 0],
      ['게임', 'false', -1],
      ['기억', 'false', -1],
    ]);

    fireEvent.click(screen.getByRole('tab', { name: '게임' }));
    expect(screen.getByRole('tab', { name: '게임' }).className).toBe('chip is-active');

    fireEvent.keyDown(screen.getByRole('tab', { name: '게임' }), { key: 'ArrowRight' });
    expect(document.activeElement?.textContent).toBe('기억');
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowRight' });
    expect(selected()[0]).toEqual(['대화', 'true', 0]);
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowLeft' });
    expect(selected()[2]).toEqual(['기억', 'true', 0]);
  });
});

describe('Field', () => {
  it('labels its input and ties the error line to it', () => {
    render(<Field label="이메일" type="email" error="이메일을 확인해 주세요" />);
    const input = screen.getByLabelText('이메일');
    expect(input.getAttribute('aria-invalid')).toBe('true');
    expect(document.getElementById(input.getAttribute('aria-describedby')!)?.textContent).toBe(
      '이메일을 확인해 주세요',
    );
  });
});

describe('OverlayDialog', () => {
  function Opener({ dismissible = true }: { dismissible?: boolean }) {
    const [open, setOpen] = useState(false);
    return (
      <>
        <button type="button" onClick={() => setOpen(true)}>
          열기
        </button>
        {open ? (
          <OverlayDialog title="기억" dismissible={dismissible} onClose={() => setOpen(false)}>
            <input aria-label="메모" />
          </OverlayDialog>
        ) : null}
      </>
    );
  }

  function open(dismissible = true) {
    render(<Opener dismissible={dismissible} />);
    const opener = screen.getByRole('button', { name: '열기' });
    opener.focus();
    fireEvent.click(opener);
    return { opener, dialog: screen.getByRole('dialog', { name: '기억' }) };
  }

  const press = (element: Element, target: Element = element) => {
    fireEvent.mouseDown(element);
    fireEvent.click(target);
  };

  it('is announced as a modal and takes the focus to its first input', () => {
    const { dialog } = open();
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(document.activeElement).toBe(screen.getByLabelText('메모'));
  });

  it('stays open for presses inside, and for a drag from inside that ends outside', () => {
    const { dialog } = open();
    press(dialog);
    press(screen.getByLabelText('메모'));
    fireEvent.mouseDown(screen.getByLabelText('메모'));
    fireEvent.click(dialog.parentElement!);
    expect(screen.queryByRole('dialog')).not.toBeNull();
  });

  it.each([
    { how: 'a press outside', close: (dialog: HTMLElement) => press(dialog.parentElement!) },
    { how: 'Escape', close: (dialog: HTMLElement) => fireEvent.keyDown(dialog, { key: 'Escape' }) },
    { how: '닫기', close: () => fireEvent.click(screen.getByRole('button', { name: '닫기' })) },
  ])('closes on $how and gives the focus back', ({ close }) => {
    const { opener, dialog } = open();
    close(dialog);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('ignores a press outside and Escape while it may not be dismissed', () => {
    const { dialog } = open(false);
    press(dialog.parentElement!);
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).not.toBeNull();
  });

  it('still answers Tab and Escape after the focused element inside it went away', () => {
    function Removable() {
      const [open, setOpen] = useState(true);
      const [shown, setShown] = useState(true);
      return open ? (
        <OverlayDialog title="기억" onClose={() => setOpen(false)}>
          {shown ? (
            <button type="button" onClick={() => setShown(false)}>
              지우기
            </button>
          ) : null}
          <input aria-label="메모" />
        </OverlayDialog>
      ) : null;
    }
    render(<Removable />);
    const remove = screen.getByRole('button', { name: '지우기' });
    remove.focus();
    fireEvent.click(remove);
    expect(screen.getByRole('dialog').contains(document.activeElement)).toBe(false);

    fireEvent.keyDown(document.body, { key: 'Tab' });
    expect(screen.getByRole('dialog').contains(document.activeElement)).toBe(true);
    document.body.focus();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
