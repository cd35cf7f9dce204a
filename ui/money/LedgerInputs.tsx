import type { Ref } from 'react';
import { cx } from '../foundation/classes';

// The compact inputs of the ledger's two forms: the shared field look, a little lower.

export interface ChoiceSelectProps {
  label: string;
  options: readonly string[];
  value: string;
  onChange: (value: string) => void;
  className?: string;
}

/** A choice among texts that are their own values (categories). */
export function ChoiceSelect({ label, options, value, onChange, className }: ChoiceSelectProps) {
  return (
    <select
      className={cx('field__input ledger__input', className)}
      aria-label={label}
      value={value}
      onChange={(event) => onChange(event.target.value)}
    >
      {options.map((option) => (
        <option key={option} value={option}>
          {option}
        </option>
      ))}
    </select>
  );
}

export interface AmountInputProps {
  label: string;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
  className?: string;
  ref?: Ref<HTMLInputElement>;
}

/** Won typed freely ("12,000원"); the form reads the digits when it is sent. */
export function AmountInput({ label, placeholder, value, onChange, className, ref }: AmountInputProps) {
  return (
    <input
      ref={ref}
      className={cx('field__input ledger__input', className)}
      aria-label={label}
      placeholder={placeholder}
      inputMode="numeric"
      autoComplete="off"
      value={value}
      onChange={(event) => onChange(event.target.value)}
    />
  );
}

/**
 * A form's button is disabled while the form saves, which drops the keyboard focus. When the save
 * ends, the amount field takes it, where the next entry (or the fix after a failure) begins. Focus the
 * user has moved out of the form meanwhile stays where it is.
 */
export function refocusAmount(form: HTMLFormElement | null, amount: HTMLInputElement | null) {
  const active = document.activeElement;
  if (!active || active === document.body || form?.contains(active)) amount?.focus();
}
