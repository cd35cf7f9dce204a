import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useRef, useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { ChatInput } from './ChatInput';

afterEach(cleanup);

function Harness({ sent, sending = false }: { sent: string[]; sending?: boolean }) {
  const [value, setValue] = useState('');
  const box = useRef<HTMLTextAreaElement>(null);
  return (
    <ChatInput
      value={value}
      onChange={setValue}
      onSubmit={() => {
        sent.push(value);
        setValue('');
      }}
      sending={sending}
      waiting={false}
      placeholder="느긋이한테 말 걸기"
      boxRef={box}
    />
  );
}

describe('ChatInput', () => {
  it.each([
    { name: 'Enter sends', key: { key: 'Enter' }, sends: true },
    { name: 'Shift+Enter does not', key: { key: 'Enter', shiftKey: true }, sends: false },
    { name: 'Enter that completes a Hangul syllable does not', key: { key: 'Enter', isComposing: true }, sends: false },
    { name: 'the input method key code does not', key: { key: 'Enter', keyCode: 229 }, sends: false },
  ])('$name', ({ key, sends }) => {
    const sent: string[] = [];
    render(<Harness sent={sent} />);
    const box = screen.getByRole('textbox');
    fireEvent.change(box, { target: { value: '안녕' } });
    fireEvent.keyDown(box, key);
    expect(sent).toEqual(sends ? ['안녕'] : []);
  });

  it('does not send while a composition is open, even if the key event does not say so', () => {
    const sent: string[] = [];
    render(<Harness sent={sent} />);
    const box = screen.getByRole('textbox');
    fireEvent.change(box, { target: { value: '한' } });
    fireEvent.compositionStart(box);
    fireEvent.keyDown(box, { key: 'Enter' });
    fireEvent.compositionEnd(box);
    expect(sent).toEqual([]);
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(sent).toEqual(['한']);
  });

  it('keeps the send button off for blank input and busy while sending, and caps the text at 4000', () => {
    const { rerender } = render(<Harness sent={[]} />);
    const button = screen.getByRole('button') as HTMLButtonElement;
    fireEvent.change(screen.getByRole('textbox'), { target: { value: '   \n ' } });
    expect(button.disabled).toBe(true);
    rerender(<Harness sent={[]} sending />);
    expect(screen.getByRole('button').textContent).toBe('잠깐만…');
    expect(screen.getByRole('textbox').getAttribute('maxlength')).toBe('4000');
  });
});
