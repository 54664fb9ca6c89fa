import QtQuick

// The masked box for the Shopify Admin API access token.
SettingsTextBox {
    objectName: "shopify_token_input"
    field_name: "shopify_token_field"
    password: true
    placeholder: "shpat_xxxxxxxxxxxxxxxxxxxx"
}
